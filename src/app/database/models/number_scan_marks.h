#pragma once

namespace orv {

// Registers the kept marks of the number series' scans (their table and the
// triggers that drop a mark when the rows it covers change). Call after the
// numbering sources are registered.
void register_number_scan_marks();

}  // namespace orv
