#include "app/services/chart_tree_service.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/database/repositories/account_group_repository.h"
#include "app/database/repositories/account_repository.h"
#include "app/services/accounting_service.h"

namespace orv {

std::vector<ChartBranch> ChartTreeService::chart_tree(std::int64_t company_id) {
    const auto groups =
        AccountGroupRepository(session_).get_all(company_id, 0, -1, QStringLiteral("id"));
    const auto accounts =
        AccountRepository(session_).get_all(company_id, 0, -1, QStringLiteral("id"));
    std::map<std::int64_t, const AccountGroup*> by_id;
    std::map<std::int64_t, std::vector<const AccountGroup*>> children;
    std::map<std::int64_t, std::vector<const Account*>> members;
    for (const auto& g : groups) by_id[g.id] = &g;
    for (const auto& g : groups) {
        if (g.parent_id && by_id.count(*g.parent_id)) children[*g.parent_id].push_back(&g);
    }
    for (const auto& a : accounts) members[a.group_id].push_back(&a);

    // A cycle of parents in a damaged file must not recurse for ever.
    std::set<std::int64_t> visited;
    std::function<ChartBranch(const AccountGroup&)> branch = [&](const AccountGroup& g) {
        visited.insert(g.id);
        ChartBranch b{g.id, g.name, g.nature, {}, {}};
        for (const Account* a : members[g.id]) {
            b.accounts.push_back(
                {a->id, a->name, a->code, AccountingService::net_balance(*a, g.nature)});
        }
        for (const AccountGroup* c : children[g.id]) {
            if (!visited.count(c->id)) b.children.push_back(branch(*c));
        }
        return b;
    };
    std::vector<const AccountGroup*> roots;
    for (const auto& g : groups) {
        if (!g.parent_id || !by_id.count(*g.parent_id)) roots.push_back(&g);
    }
    std::stable_sort(roots.begin(), roots.end(), [](const AccountGroup* a, const AccountGroup* b) {
        return a->name < b->name;
    });
    std::vector<ChartBranch> out;
    for (const AccountGroup* g : roots) out.push_back(branch(*g));
    return out;
}

std::vector<ChartLeaf> ChartTreeService::accounts_by_name(std::int64_t company_id) {
    std::vector<ChartLeaf> out;
    for (const auto& a :
         AccountRepository(session_).get_all(company_id, 0, -1, QStringLiteral("name"))) {
        out.push_back({a.id, a.name, a.code, Decimal()});
    }
    return out;
}

}  // namespace orv
