#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/database/session.h"
#include "app/utils/decimal.h"

namespace orv {

struct ChartLeaf {
    std::int64_t account_id = 0;
    QString name;
    QString code;
    Decimal net_balance;
};

// A group of the chart with its accounts and child groups, in storage order.
struct ChartBranch {
    std::int64_t group_id = 0;
    QString name;
    QString nature;
    std::vector<ChartLeaf> accounts;
    std::vector<ChartBranch> children;
};

// The chart of accounts as a tree with each live account's net balance.
class ChartTreeService {
public:
    explicit ChartTreeService(Session& session) : session_(session) {}

    // The company's root groups by name, each with its accounts and its child
    // groups below it. Read in two queries whatever the chart's size.
    std::vector<ChartBranch> chart_tree(std::int64_t company_id);

    // The company's live accounts by name (id, name and code), for choosing one.
    std::vector<ChartLeaf> accounts_by_name(std::int64_t company_id);

private:
    Session& session_;
};

}  // namespace orv
