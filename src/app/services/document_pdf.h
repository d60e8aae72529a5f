#pragma once

#include <optional>

#include <QImage>
#include <QString>

namespace orv {

// A company picture (logo, stamp, signature) sized for its box on a printed document.
struct FittedImage {
    QImage image;
    double width = 0;   // points
    double height = 0;  // points
};

// Reads the picture at `path` and sizes it to touch a box of at most
// max_width x max_height points on one side, keeping its proportions; a
// picture whose size cannot be read first is drawn as the whole box. None when
// there is no path, no file or nothing readable there: the document is then
// printed without it.
std::optional<FittedImage> fit_document_image(const std::optional<QString>& path, double max_width,
                                              double max_height);

}  // namespace orv
