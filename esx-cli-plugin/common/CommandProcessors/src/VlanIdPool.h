// The VLAN-id pool of a function: a 512-byte bitmap (id n is bit n % 8 of byte n / 8) and
// its range text, such as "2-4,9,".
#ifndef ZESXCLI_VLANIDPOOL_H
#define ZESXCLI_VLANIDPOOL_H

// The number of decimal digits of 0 to 9999 (1 for a negative n).
int intlen(int n);
// Reverses a NUL-terminated text in place.
void reverse(char* s);
// Writes n in decimal followed by one comma, without a terminator.
void myitoa(int n, char* buf);
// Writes the range text of the bitmap, every element followed by a comma; text needs at
// least 12915 bytes.
void VlanBmapToAscii(unsigned char* bitmap, unsigned char* text);
// The bitmap of a range text: 0, or 6 when a value or range end is above 4094 or a range
// end holds a non-digit.
int AsciiToVlanBmap(unsigned char* bitmap, unsigned char* text);
// The ids the text names, counted with repetition, plus one for a non-zero vlanId the text
// does not name; -1 for a value of 0 or above 4094.
int GetAsciiBitsCount(unsigned char* text, unsigned short vlanId);

#endif
