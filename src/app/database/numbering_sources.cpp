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

}  // namespace orv
