"""Text files of the newer families' NVM images (tests/fixtures/fwupg/*.txt.gz): a VPD text
file, an approved SFP+ module list and an HW_SET register set, each in the exact form the
converters write it back, so that one file is both a reader's input and a writer's golden
output.
"""

OUT = "tests/fixtures/fwupg/"

VPD_HEADER = [
    "#" * 77, ";", ";  Example VPD text file", ";", ";", ";  Notes:",
    ';  1. Each Comment line starts with either "#" or ;',
    ";  2. Text file include VPD-R, VPD-W regions",
    ";  3. Each region starts with the title [REGION=VPD-R] or [REGION=VPD-W]",
    ';  4. Each line includes: Field name=Field_type (Text/Binary), "Field data"',
    ";  5. Supports both upper and lower case.", "#" * 77,
    "# Revision for future enhancements. Currently, only revision 1 is supported",
]

MODULES_HEADER = [
    "#" * 50, "#           APPROVED SFP+ MODULES LIST           #", "#" * 50,
    "# Revision for future enhancements. Currently, only revision 1 is supported", "revision = 1",
    '# Each Comment line starts with "#" ', '# Enter the following 3 required fields separated by coma "," ',
    "# 1) Vendor Name [module eeprom Address A0h; 0x14h-0x23h]",
    "# 2) OUI: 3 hex single bytes (dual nibble) numbers in xx-xx-xx format; [module eeprom Address A0h; 0x25h-0x27h]",
    "# 3) Vendor Part Number [module eeprom Address A0h; 0x28h-0x37h]", "#",
    '# It is possible to replace a parameter with "*" to indicate any value is', "# acceptable", "#",
    "#examples:", "# Full description:", "#JDSU, 00-01-9c, PLRXPLSCS4321N",
    "# The same without explicitly stating the OUI:", "#JDSU, *, PLRXPLSCS4321N",
    "# All JDSU modules are acceptable:", "#JDSU, *, *",
]

HW_SET_HEADER = [
    "#" * 75, "#", "#  Example HW_SET text file", "#", "#", "#  Notes:", "#",
    "#  1. Each Comment line starts with either # or ;", "#", "#  2. Each line includes:",
    "#     Register type, Bank no., PF no., Address, Data, Reset type, Operation", "#",
    "#  3. Register types allowed: GRC, PHY, PCI", "#",
    "#  4. Reset types: 0x1-POR, 0x2-HARD, 0x4-CORE, 0x8-MCP RESET",
    "#     Image supports combined types, e.g. 0xC for CORE and MCP RESET", "#",
    "#  5. Operations allowed: R-read, W-write, RMW_SET-read, modify write set,",
    "#                         RMW_CLR-read, modify write clear", "#" * 75,
]


def vpd_text():
    """A VPD text file of a 96-byte stream: product name, PN, SN and V0"""
    lines = [h.ljust(75 if i in (6, 9) else 77) for i, h in enumerate(VPD_HEADER)]
    lines.insert(12, "")
    lines += ["Revision = 1", "", "[REGION=VPD-R, 96]", 'Product Name=Text,"ZV-86578 Adapter"',
              'PN=Text,"ZV86578A0"', 'SN=Text,"SIM0000001"', 'V0=Text,"FFV07.15.02"']
    return ("\n".join(lines) + "\n").encode()


def modules_text():
    """An approved SFP+ module list of three modules: a full entry, any OUI and any part, any vendor"""
    lines = MODULES_HEADER + ["JDSU , 00-01-9c , PLRXPLSCS4321N", "ACME , * , *", "* , 00-90-65 , FTLX8571D3BCL"]
    return ("\n".join(lines) + "\n").encode()


def hw_set_text():
    """An HW_SET register set of three operations, one of each register type"""
    lines = [h.ljust(75) for h in HW_SET_HEADER] + [
        "", "GRC, 0, 1, 0x6808, 0x0, 0x4, W", "PHY, 2, 0, 0x1f, 0x8000, 0xc, RMW_SET",
        "PCI, 0, 8, 0x4c, 0x10, 0x1, RMW_CLR"]
    return ("\n".join(lines) + "\n").encode()


RECIPES = [(OUT + "vpd.txt.gz", vpd_text), (OUT + "modules.txt.gz", modules_text),
           (OUT + "hw_set.txt.gz", hw_set_text)]
