#pragma once

// The path of the catalogue (WSXML_CATALOGUE), compared without regard to
// ASCII case like the reports' paths. No report today is asked for by it:
// with the catalogue off it is the tonnage report, as every path but "/C".
inline constexpr const char* kCataloguePath = "/catalogo";
