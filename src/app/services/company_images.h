#pragma once

#include <cstdint>
#include <filesystem>

#include <QString>

namespace orv {

// The company's pictures printed on its documents. A chosen file is copied
// into the books' own attachment folder (data/attachments/company-<id>/),
// under a name of ours made from its content, and that copy's path is what
// the company keeps: moving or deleting the original no longer drops it from
// the invoices.
enum class CompanyImageKind { LOGO, STAMP, SIGNATURE };

class CompanyImages {
public:
    // Pictures larger than this are refused: an invoice needs nothing near it.
    static constexpr qint64 MAX_BYTES = 5 * 1024 * 1024;

    // The folder of the company's pictures (created when missing).
    static std::filesystem::path folder(std::int64_t company_id);

    // What is wrong with `source` as a picture ("" when nothing): no file,
    // larger than MAX_BYTES, or nothing Qt can decode.
    static QString problem(const QString& source);

    // Copies `source` into the company's folder as "<kind>-<hash>.<format>"
    // and returns the copy's absolute path; a file already there is kept as
    // it is. Throws ValidationError with problem()'s message when refused.
    static QString keep(std::int64_t company_id, CompanyImageKind kind, const QString& source);
};

}  // namespace orv
