#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace orv {

// The two-digit GST state codes ("27" for Maharashtra), as they open every GSTIN.

// The code of a state or union territory written by name ("Tamil Nadu",
// "tamil nadu", "Jammu & Kashmir", "Orissa"); none for an unknown name.
std::optional<QString> gst_state_code_for_name(const QString& state_name);

// The state code a GSTIN opens with; none unless the text has the shape of a
// GSTIN (two digits and thirteen letters or digits) and a known code.
std::optional<QString> gst_state_code_of_gstin(const QString& gstin);

struct GstState {
    QString code;  // "27"
    QString name;  // "Maharashtra"
};

// The states and union territories a GST registration can belong to today, by
// code, with "Other Territory" (97) and "Centre Jurisdiction" (99) at the end.
const std::vector<GstState>& gst_states();

// The name a state code stands for; the former codes 25 (Daman and Diu) and 28
// (Andhra Pradesh before 2014), which old GSTINs still carry, are known too.
std::optional<QString> gst_state_name_of_code(const QString& code);

// A party's state code: from its GSTIN when it has a valid one, else from its state.
std::optional<QString> gst_state_code(const std::optional<QString>& gstin,
                                      const std::optional<QString>& state_name);

}  // namespace orv
