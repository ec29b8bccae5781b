#pragma once
// The size a queue's media name carries, for the papers CUPS names by the PWG's self-describing
// names.

#include <QPageSize>

#include <string>

// The size a PWG self-describing media name carries ("iso_a4_210x297mm", "na_index-4x6_4x6in", and
// their variants with a suffix after the unit such as "_borderless"); invalid when the name carries
// none.
QPageSize MediaKeywordSize(const std::string& keyword);
