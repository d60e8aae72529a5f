#!/usr/bin/env bash
# Proves that tools/check-layers.sh bites: a tiny tree with one violation of each kind
# fails with each named at its file:line, and the same tree without them passes.
#
#   check_layers_test.sh CHECK_SCRIPT CLANG_FORMAT_FILE
set -uo pipefail

CHECK=$1
STYLE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A small tree that keeps every rule, with the near misses the check must let pass.
make_clean_tree() {
  local root=$1
  mkdir -p "$root"/src/app/{config,utils,database/{models,repositories},services,ui/pages} \
    "$root/tests"
  cp "$STYLE" "$root/.clang-format"
  cat >"$root/src/app/database/repositories/company_repository.cpp" <<'CPP'
#include "app/database/repositories/company_repository.h"

namespace orv {

std::optional<std::int64_t> first_company_id(Session& s) {
    const auto row = s.query_one("SELECT id FROM companies WHERE is_deleted = 0 LIMIT 1");
    return row ? std::optional<std::int64_t>(row->int_at(0)) : std::nullopt;
}

}  // namespace orv
CPP
  cat >"$root/src/app/services/company_service.cpp" <<'CPP'
#include "app/services/company_service.h"

#include "app/database/repositories/company_repository.h"
#include "app/utils/logger.h"

namespace orv {

// The first company: SELECT it through the repository, never here.
QString CompanyService::describe() {
    /* A block comment may say DELETE FROM companies WHERE id = ? as well. */
    return QStringLiteral("Company %1 (deleted) and %2 cannot be deleted.").arg(1).arg(2);
}

}  // namespace orv
CPP
  cat >"$root/src/app/ui/pages/company_page.cpp" <<'CPP'
#include "app/ui/pages/company_page.h"

#include "app/database/models/company.h"
#include "app/database/session.h"
#include "app/services/company_service.h"

namespace orv {

void CompanyPage::build() {
    delete_button_ = new QPushButton(QStringLiteral("Delete"));
    update_button_ = new QPushButton(QStringLiteral("Update Invoice"));
    title_ = QStringLiteral("Step 4/7: Initializing Ind AS Chart of Accounts...");
    const QString quote = QStringLiteral("Order by \"date\"? Select a customer from the list.");
    const char mark = '"';
    const int thousands = 1'000'000;
    setStyleSheet(QStringLiteral(R"QSS(
        QPushButton { padding: 4px; }
    )QSS"));
    const auto* cell = table_->product_at(row_);
    (void)quote, (void)mark, (void)thousands, (void)cell;
}

}  // namespace orv
CPP
  mkdir -p "$root/src/app/ui/theme" "$root/src/app/ui/widgets"
  cat >"$root/src/app/ui/theme/palette.cpp" <<'CPP'
#include "app/ui/theme/palette.h"

namespace orv::theme {

// The palette itself writes colours.
const char* const TEXT[] = {"text", "#0f172a", "#f8fafc"};
QColor shadow() {
    return QColor(0, 0, 0, 160);
}
QString sheet() {
    return QStringLiteral("QLabel { color: white; background: rgb(1, 2, 3); }");
}

}  // namespace orv::theme
CPP
  cat >"$root/src/app/ui/widgets/badge.cpp" <<'CPP'
#include "app/ui/widgets/badge.h"

#include "app/ui/theme/palette.h"

namespace orv {

// Near misses: object names, numbers, roles, an invalid colour and no colour at all.
void Badge::paint() {
    setStyleSheet(theme::fill(QStringLiteral("QFrame#sidebar { color: ${text}; }")));
    setObjectName(QStringLiteral("#cardElevated"));
    title_ = QStringLiteral("Invoice #123 of #12 (#face_value) in red ink");
    const QColor none = QColor();
    const QColor role = theme::qcolor("badge_red_bg");
    pixmap_.fill(Qt::transparent);
    (void)none, (void)role;
}

}  // namespace orv
CPP
  cat >"$root/src/app/config/styles.cpp" <<'CPP'
#include "app/config/styles.h"

#include "app/config/asset_path.h"
CPP
  cat >"$root/src/app/utils/assets.cpp" <<'CPP'
#include "app/utils/assets.h"

#include "app/config/settings.h"
CPP
  cat >"$root/tests/company_test.cpp" <<'CPP'
// Tests may read the database directly.
const char* const SQL = "SELECT count(*) FROM companies";
CPP
}

expect_pass() {  # root, what
  local out
  if ! out=$(bash "$CHECK" "$1" 2>&1); then
    fail "$2: the check refused a tree that keeps the rules:"
    printf '%s\n' "$out"
  fi
}

make_clean_tree "$work/clean"
expect_pass "$work/clean" "clean tree"

# The same tree with one violation of each kind.
bad="$work/bad"
make_clean_tree "$bad"
cat >"$bad/src/app/services/ledger_service.cpp" <<'CPP'
#include "app/services/ledger_service.h"

namespace orv {

Decimal LedgerService::balance(std::int64_t account_id) {
    const auto row = session_.query_one("SELECT SUM(debit) FROM journal_lines WHERE account_id = ?",
                                        {account_id});
    const std::string tail = std::string(" AND is_deleted = 0") + "ORDER BY id";
    const std::string raw = R"SQL(
        UPDATE accounts SET current_balance = ? WHERE id = ?
    )SQL";
    return Decimal(row->text_at(0)) + Decimal(static_cast<double>(row->int_at(1)));
}

}  // namespace orv
CPP
cat >"$bad/src/app/utils/audit.cpp" <<'CPP'
#include "app/utils/audit.h"

#include "app/database/session.h"
CPP
cat >"$bad/src/app/config/theme.cpp" <<'CPP'
#include "app/config/theme.h"

#include "app/utils/assets.h"
CPP
cat >"$bad/src/app/database/models/sales.cpp" <<'CPP'
#include "app/database/models/sales.h"

#include "app/services/sales_service.h"
CPP
cat >"$bad/src/app/ui/pages/sales_page.cpp" <<'CPP'
#include "app/ui/pages/sales_page.h"

#include <sqlite3.h>

#include "app/database/record_mapping.h"
#include "app/database/repositories/customer_repository.h"
#include "app/services/sales_service.h"

namespace orv {

void SalesPage::refresh() {
    const auto rows = SalesService(session_).list(company_id_);
    for (const auto& row : rows) names_ << row.text_at(2);
}

}  // namespace orv
CPP
cat >"$bad/src/app/ui/widgets/chip.cpp" <<'CPP'
#include "app/ui/widgets/chip.h"

namespace orv {

void Chip::paint() {
    setStyleSheet(QStringLiteral("QLabel { color: #0f172a; }"));
    setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 40); }"));
    setStyleSheet(QStringLiteral("QLabel { border: 1px solid white; }"));
    const QColor a = QColor(0, 0, 0, 160);
    const QColor b = QColor(QStringLiteral("#38bdf8"));
    const QColor c("#fff");
    painter_.setPen(Qt::darkGray);
    (void)a, (void)b, (void)c;
}

}  // namespace orv
CPP
printf 'int  badly_formatted( ) {return 0 ;}\n' >"$bad/tests/format_test.cpp"

if out=$(bash "$CHECK" "$bad" 2>&1); then
  fail "the tree with violations passed"
fi
while IFS='|' read -r where what; do
  if ! grep -qF "$where: $what" <<<"$out"; then
    fail "not reported: $where: $what"
  fi
done <<'EXPECTED'
src/app/services/ledger_service.cpp:6|SQL outside src/app/database/
src/app/services/ledger_service.cpp:8|SQL outside src/app/database/: " AND is_deleted = 0"
src/app/services/ledger_service.cpp:8|SQL outside src/app/database/: "ORDER BY id"
src/app/services/ledger_service.cpp:9|SQL outside src/app/database/
src/app/services/ledger_service.cpp:12|column read by position outside src/app/database/
src/app/ui/pages/sales_page.cpp:13|column read by position outside src/app/database/
src/app/utils/audit.cpp:3|utils includes nothing from the database or above
src/app/config/theme.cpp:3|config includes nothing from the layers above it
src/app/database/models/sales.cpp:3|the database layer includes nothing from services or the interface
src/app/ui/pages/sales_page.cpp:3|the interface talks to services, not to the database layer
src/app/ui/pages/sales_page.cpp:5|the interface talks to services, not to the database layer
src/app/ui/pages/sales_page.cpp:6|the interface talks to services, not to the database layer
src/app/ui/widgets/chip.cpp:6|colour outside the palette (src/app/ui/theme/): "QLabel { color: #0f172a; }"
src/app/ui/widgets/chip.cpp:7|colour outside the palette (src/app/ui/theme/): "QLabel { background: rgba(0, 0, 0, 40); }"
src/app/ui/widgets/chip.cpp:8|colour outside the palette (src/app/ui/theme/): "QLabel { border: 1px solid white; }"
src/app/ui/widgets/chip.cpp:9|colour outside the palette (src/app/ui/theme/)
src/app/ui/widgets/chip.cpp:10|colour outside the palette (src/app/ui/theme/)
src/app/ui/widgets/chip.cpp:11|colour outside the palette (src/app/ui/theme/)
src/app/ui/widgets/chip.cpp:12|colour outside the palette (src/app/ui/theme/)
tests/format_test.cpp:1|not formatted
EXPECTED
# Nothing else: the near misses of the clean part stay quiet.
extra=$(grep -E '^(src|tests)/' <<<"$out" | grep -vE '^(src/app/services/ledger_service|src/app/utils/audit|src/app/config/theme|src/app/database/models/sales|src/app/ui/pages/sales_page|src/app/ui/widgets/chip)\.cpp:|^tests/format_test\.cpp:')
if [ -n "$extra" ]; then
  fail "reported beyond the violations:"
  printf '%s\n' "$extra"
fi
# Allowed: includes of service headers and session.h from the interface.
if grep -qE 'sales_page\.cpp:7:' <<<"$out"; then fail "a service header was refused"; fi

if [ "$failures" -ne 0 ]; then
  echo "--- check output on the tree with violations:"
  printf '%s\n' "$out"
  exit 1
fi
echo "check-layers bites on every kind of violation and passes a clean tree"
