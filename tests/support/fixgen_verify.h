// Checks an image the product wrote with fixgen's own reader (never the product's parsers).
#pragma once
#include <string>
#include <vector>

namespace zvtest {
// Runs `fixgen.py verify KIND FILE`; empty when the image is sound, else fixgen's lines (or a
// line saying why it could not run).
std::string fixgenVerify(const std::string &kind, const std::string &file);
// The same for several images in one run: the lines of every image that is not sound.
std::string fixgenVerify(const std::string &kind, const std::vector<std::string> &files);
}  // namespace zvtest
