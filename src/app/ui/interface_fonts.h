#pragma once

namespace orv {

// The interface asks for "Segoe UI" (and "Inter"). Where those are missing
// (Linux) they fall back to Noto Sans, which has about the same widths, and
// then to the colour emoji font for the emoji in labels.
void install_interface_fonts();

}  // namespace orv
