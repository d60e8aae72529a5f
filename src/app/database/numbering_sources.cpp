#include "app/database/numbering_sources.h"

#include <algorithm>

namespace orv {

NumberingSourceRegistry& NumberingSourceRegistry::instance() {
    static NumberingSourceRegistry registry;
    return registry;
}

void NumberingSourceRegistry::add(const NumberingSource& source) {
    for (const auto& type : source.types) {
        for (auto& existing : sources_) {
            auto& t = existing.types;
            t.erase(std::remove(t.begin(), t.end(), type), t.end());
        }
    }
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [](const NumberingSource& s) { return s.types.empty(); }),
                   sources_.end());
    sources_.push_back(source);
}

std::optional<NumberingSource> NumberingSourceRegistry::find(const QString& normalised_type) const {
    for (const auto& s : sources_) {
        if (std::find(s.types.begin(), s.types.end(), normalised_type) != s.types.end()) return s;
    }
    return std::nullopt;
}

void NumberingSourceRegistry::add_secondary(const NumberingSource& source) {
    // Registering again (every start-up of the schema does) replaces it.
    secondary_.erase(std::remove_if(secondary_.begin(), secondary_.end(),
                                    [&](const NumberingSource& s) {
                                        return s.table == source.table &&
                                               s.column == source.column &&
                                               s.extra_where == source.extra_where;
                                    }),
                     secondary_.end());
    secondary_.push_back(source);
}

std::vector<NumberingSource> NumberingSourceRegistry::find_all(
    const QString& normalised_type) const {
    std::vector<NumberingSource> out;
    if (auto own = find(normalised_type)) out.push_back(std::move(*own));
    for (const auto& s : secondary_) {
        if (std::find(s.types.begin(), s.types.end(), normalised_type) != s.types.end()) {
            out.push_back(s);
        }
    }
    return out;
}

std::vector<NumberingSource> NumberingSourceRegistry::all() const {
    std::vector<NumberingSource> out = sources_;
    out.insert(out.end(), secondary_.begin(), secondary_.end());
    return out;
}

}  // namespace orv
