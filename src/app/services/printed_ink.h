#pragma once

#include <QColor>

#include "app/services/pdf_layout.h"

namespace orv::pdf::ink {

// The ink and the common text styles of every printed document (invoices,
// receipts, reports), so that they look like one program's papers.
inline const QColor INK(0x0f, 0x17, 0x2a);
inline const QColor TEXT(0x1e, 0x29, 0x3b);
inline const QColor MUTED(0x47, 0x55, 0x69);
inline const QColor DIVIDER(0x94, 0xa3, 0xb8);
inline const QColor HEADER_SHADE(0xe2, 0xe8, 0xf0);

inline const TextStyle TITLE{
    .size = 13, .leading = 16, .colour = INK, .align = Align::CENTRE, .bold = true};
inline const TextStyle SUBTITLE{.size = 8, .leading = 10, .colour = MUTED, .align = Align::CENTRE};
inline const TextStyle NORMAL{.size = 8, .leading = 10, .colour = TEXT};
inline const TextStyle BOLD{.size = 8, .leading = 10, .colour = INK, .bold = true};
inline const TextStyle HEADER{
    .size = 8, .leading = 10, .colour = INK, .align = Align::CENTRE, .bold = true};
inline const TextStyle NUMBER{
    .size = 8, .leading = 10, .colour = TEXT, .align = Align::RIGHT, .shrink_to_fit = true};
inline const TextStyle BOLD_NUMBER{.size = 8,
                                   .leading = 10,
                                   .colour = INK,
                                   .align = Align::RIGHT,
                                   .bold = true,
                                   .shrink_to_fit = true};

}  // namespace orv::pdf::ink
