#!/usr/bin/env bash
# Keeps the layers of the tree apart; run by `make test`.
#
#   tools/check-layers.sh [ROOT]       ROOT: the source tree (default: this repository)
#
# Reads the whole of ROOT/src and fails, listing file:line, on
#   - SQL statement text in a string literal outside src/app/database/;
#   - a result column read by position (int_at(...) and friends) outside src/app/database/;
#   - an include that reaches up a layer: config -> utils/database/services/ui,
#     utils -> database/services/ui, database -> services/ui, services -> ui;
#   - the interface including repositories, query functions or the SQLite plumbing
#     (it talks to services; models and session.h are allowed);
#   - a colour written in the interface outside its palette (src/app/ui/theme/): a hex
#     colour, rgb()/rgba()/hsl() or a named colour in a string, QColor built from values,
#     a named Qt::GlobalColor (Qt::transparent is no colour and allowed);
# and fails on any file under src/, tests/, bench/, tools/ or fuzz/ that clang-format
# (version 14, the repository's .clang-format) would change.
set -uo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
ROOT="${ROOT%/}"
if [ ! -d "$ROOT/src" ]; then
  echo "check-layers: no src/ under '$ROOT'" >&2
  exit 2
fi
cd "$ROOT" || exit 2

findings=$(mktemp)
trap 'rm -f "$findings"' EXIT

report() {  # file:line: what
  printf '%s\n' "$1" >>"$findings"
}

mapfile -t SOURCES < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \
  -o -name '*.cc' \) | LC_ALL=C sort)

# --- C++ lexing: one pass per file prints, for every line, the code with literals and
# comments blanked ("C<TAB>line<TAB>code") and the text of each string literal on it
# ("S<TAB>line<TAB>text"), raw strings and block comments over several lines included.
LEXER='
function flush_code() { if (code ~ /[^ \t]/) printf "%s:%d:C\t%s\n", FILENAME, FNR, code; code = "" }
function emit_str() { printf "%s:%d:S\t%s\n", FILENAME, str_line, str; str = "" }
FNR == 1 { mode = "code" }
{
  line = $0; n = length(line); code = ""; i = 1
  if (mode == "str") { mode = "code" }          # an unterminated literal ends with its line
  while (i <= n) {
    c = substr(line, i, 1)
    if (mode == "block") {
      if (substr(line, i, 2) == "*/") { mode = "code"; i += 2 } else i++
      continue
    }
    if (mode == "raw") {
      k = index(substr(line, i), raw_end)
      if (k == 0) { str = str substr(line, i) " "; i = n + 1; continue }
      str = str substr(line, i, k - 1); emit_str(); i += k - 1 + length(raw_end); mode = "code"
      continue
    }
    if (mode == "str") {
      if (c == "\\") { str = str substr(line, i, 2); i += 2; continue }
      if (c == "\"") { emit_str(); mode = "code"; i++; continue }
      str = str c; i++; continue
    }
    # code
    if (substr(line, i, 2) == "//") break
    if (substr(line, i, 2) == "/*") { mode = "block"; i += 2; continue }
    if (c == "R" && substr(line, i + 1, 1) == "\"" && substr(line, i - 1, 1) !~ /[A-Za-z0-9_]/ ||
        c == "R" && substr(line, i + 1, 1) == "\"" && substr(line, i - 2, 2) ~ /^(u8|[uUL])$/) {
      rest = substr(line, i + 2); p = index(rest, "(")
      if (p > 0) {
        raw_end = ")" substr(rest, 1, p - 1) "\""; mode = "raw"; str = ""; str_line = FNR
        code = code " "; i += 2 + p; continue
      }
    }
    if (c == "\"") { mode = "str"; str = ""; str_line = FNR; code = code " "; i++; continue }
    if (c == "\047") {
      prev = substr(line, i - 1, 1)
      if (prev ~ /[0-9]/) { i++; continue }        # a digit separator, as in 1 000 000 written with quotes
      j = i + 1
      while (j <= n) {
        d = substr(line, j, 1)
        if (d == "\\") { j += 2; continue }
        if (d == "\047") break
        j++
      }
      code = code " "; i = j + 1; continue
    }
    code = code c; i++
  }
  flush_code()
}
'

# Statement text, and the fragments services build statements from. Upper case as the code
# base writes SQL, plus the few lower-case forms that never occur in prose; interface texts
# ("Delete", "Update Invoice", "Ind AS Chart of Accounts") stay clear. A pattern sees one
# lexed line "file:line:S<TAB>text"; T stands for the start of the text.
T=$'\t'
SQL_PATTERNS=(
  # statements and clauses
  '\b(SELECT|INSERT (OR [A-Z]+ )?INTO|DELETE FROM|WHERE|PRAGMA|REINDEX|VACUUM|ORDER BY|GROUP BY)\b'
  '\bUPDATE [A-Za-z_]+ SET\b'
  '\b(BEGIN( IMMEDIATE| DEFERRED| EXCLUSIVE| TRANSACTION)?|COMMIT|ROLLBACK|(RELEASE )?SAVEPOINT)\b'
  '\b(CREATE|DROP) (TEMP |TEMPORARY |UNIQUE |VIRTUAL )?(TABLE|INDEX|TRIGGER|VIEW)\b|\bALTER TABLE\b'
  '\b(ATTACH|DETACH)( DATABASE)?\b|\b((LEFT|INNER|CROSS) )?JOIN\b|\bFROM [a-z_]|[a-z_] FROM\b'
  '\b(insert into|delete from|select [a-z_*(][^ ]* from|update [a-z_]+ set|pragma [a-z_]+)\b'
  # conditions and expressions
  '[a-z_.)0-9]+ ?(=|<>|!=|<=|>=|<|>) ?\?[0-9]*|\b(LIKE|MATCH|GLOB) \?|\bESCAPE '"'"
  '\b[a-z_]+(\.[a-z_]+)? (=|<>|!=|<=|>=|<|>) ([0-9.]+|'"'"'[^'"'"']*'"'"')( (AND|OR|THEN|ELSE)\b| *$)'
  '\b(AND|OR|NOT) \(?[+]?[a-z_]+(\.[a-z_]+)? ?(=|<>|!=|<=|>=|<|>|IN|IS|LIKE|BETWEEN)( |$)'
  '(=|<>|!=|<=|>=|<|>) [0-9.]+ (AND|OR|THEN)\b| (AND|OR) *$|\b[a-z_]+ ON *$|\bON [a-z_]+\.[a-z_]+ ?='
  '\b(SUM|COUNT|COALESCE|CAST|ROUND|IFNULL|NULLIF|TOTAL|AVG|MAX|MIN)\(|\b(julianday|strftime|coalesce|ifnull)\('
  '\b(CASE WHEN|THEN|ELSE [^ ]+ END)\b|[a-z_] (ASC|DESC)\b|\bIS (NOT )?NULL\b|\bIN \('
  '\bAS (INTEGER|REAL|TEXT|NUMERIC)\b|\bLIMIT [0-9?]|\bVALUES ?\('
  # a literal that is nothing but a keyword or a placeholder
  "$T *(FROM|AND|OR|ON|SET|VALUES|ASC|DESC|IN|NOT IN|IS NULL|IS NOT NULL|LIMIT) *\$"
  "$T *,? *\\?[0-9]* *\$"
)
SQL_RE=$(IFS='|'; printf '%s' "${SQL_PATTERNS[*]}")

# Positional reads: the names db_value.h gives them (and those it gives today).
POSITIONAL='int_at|text_at|null_at'
if [ -f src/app/database/db_value.h ]; then
  extra=$(grep -oE '\b[a-z_]+_at\(size_t' src/app/database/db_value.h | sed 's/(size_t//' |
    sort -u | paste -sd'|' -)
  [ -n "$extra" ] && POSITIONAL="$POSITIONAL|$extra"
fi
POSITIONAL_RE="\\b($POSITIONAL)\\("

OUTSIDE=()
for f in "${SOURCES[@]}"; do
  case "$f" in src/app/database/*) ;; *) OUTSIDE+=("$f") ;; esac
done
if [ ${#OUTSIDE[@]} -gt 0 ]; then
  lexed=$(awk "$LEXER" "${OUTSIDE[@]}")
  # Each lexed line is "file:line:S<TAB>literal" or "file:line:C<TAB>code".
  printf '%s\n' "$lexed" | grep -E "^[^$T]*:S$T" | grep -E "$SQL_RE" |
    sed -E $'s/^([^\t]*):S\t(.*)$/\\1: SQL outside src\/app\/database\/: "\\2"/' >>"$findings"
  printf '%s\n' "$lexed" | grep -E "^[^$T]*:C$T" | grep -E "$POSITIONAL_RE" |
    sed -E $'s/^([^\t]*):C\t[[:space:]]*(.*)$/\\1: column read by position outside src\/app\/database\/: \\2/' \
      >>"$findings"
fi

# --- Colours: the interface takes them from its palette only.
# A hex colour: six or eight digits anywhere; three or four ("#fff") when they hold a
# letter, stand alone or follow a colon ("Invoice #123" is no colour).
HEX3='[0-9a-fA-F]{3}[0-9a-fA-F]?'
COLOUR_STR_RE='(^|[^A-Za-z0-9_])#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})([^A-Za-z0-9_]|$)'
LETTERED='[a-fA-F][0-9a-fA-F]{2,3}|[0-9][a-fA-F][0-9a-fA-F]{1,2}|[0-9]{2}[a-fA-F][0-9a-fA-F]?|[0-9]{3}[a-fA-F]'
COLOUR_STR_RE+="|(^|[^A-Za-z0-9_])#($LETTERED)([^A-Za-z0-9_]|$)"
COLOUR_STR_RE+="|(^$T|:[[:space:]]*)#$HEX3([^A-Za-z0-9_]|$)"
COLOUR_STR_RE+='|\b(rgba?|hsla?|hsv)[[:space:]]*\('
COLOUR_STR_RE+='|(color|background|background-color|border|border-color|border-[a-z]+)[[:space:]]*:'
COLOUR_STR_RE+='[^;]*\b(white|black|red|green|blue|gray|grey|yellow|orange|purple|pink|navy|silver)\b'
COLOUR_CODE_RE='\bQColor[[:space:]]*[({][[:space:]]*([0-9.]|QString|QLatin1|(u8?|U|L)?[[:space:]]+[)},])'
COLOUR_CODE_RE+='|\bQColor::from(Rgb|Rgba|RgbF|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF|String)\b|\bqRgba?\('
COLOUR_CODE_RE+='|\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan'
COLOUR_CODE_RE+='|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\b'
UI_OUTSIDE_THEME=()
for f in "${SOURCES[@]}"; do
  case "$f" in src/app/ui/theme/*) ;; src/app/ui/*) UI_OUTSIDE_THEME+=("$f") ;; esac
done
if [ ${#UI_OUTSIDE_THEME[@]} -gt 0 ]; then
  lexed_ui=$(awk "$LEXER" "${UI_OUTSIDE_THEME[@]}")
  printf '%s\n' "$lexed_ui" | grep -E "^[^$T]*:S$T" | grep -E "$COLOUR_STR_RE" |
    sed -E $'s/^([^\t]*):S\t(.*)$/\\1: colour outside the palette (src\/app\/ui\/theme\/): "\\2"/' \
      >>"$findings"
  printf '%s\n' "$lexed_ui" | grep -E "^[^$T]*:C$T" | grep -E "$COLOUR_CODE_RE" |
    sed -E $'s/^([^\t]*):C\t[[:space:]]*(.*)$/\\1: colour outside the palette (src\/app\/ui\/theme\/): \\2/' \
      >>"$findings"
fi

# --- Includes that reach up a layer.
check_includes() {  # folder, extended regex of forbidden targets, what the rule says
  local folder=$1 pattern=$2 why=$3
  [ -d "$folder" ] || return 0
  while IFS= read -r hit; do
    report "${hit%%:#*}: $why: ${hit#*:*:}"
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$folder" | LC_ALL=C sort)
}
check_includes src/app/config 'app/(utils|database|services|ui)/' \
  'config includes nothing from the layers above it'
check_includes src/app/utils 'app/(database|services|ui)/' \
  'utils includes nothing from the database or above'
check_includes src/app/database 'app/(services|ui)/' \
  'the database layer includes nothing from services or the interface'
check_includes src/app/services 'app/ui/' 'services include nothing from the interface'
check_includes src/app/ui \
  'app/database/(repositories|queries)/|app/database/(record_mapping|sqlite_connection|db_value)\.h|sqlite3\.h' \
  'the interface talks to services, not to the database layer'

# --- Formatting.
FORMAT_DIRS=()
for d in src tests bench tools fuzz; do [ -d "$d" ] && FORMAT_DIRS+=("$d"); done
CLANG_FORMAT=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then
    CLANG_FORMAT=$candidate
    break
  fi
done
if [ -z "$CLANG_FORMAT" ]; then
  report "clang-format: not installed (tools/install-deps.sh installs it)"
else
  mapfile -t FORMATTED < <(find "${FORMAT_DIRS[@]}" -type f \( -name '*.cpp' -o -name '*.h' \
    -o -name '*.hpp' -o -name '*.cc' \) | LC_ALL=C sort)
  if [ ${#FORMATTED[@]} -gt 0 ]; then
    # One line per file that would change: "file:line: not formatted".
    "$CLANG_FORMAT" --dry-run -Werror "${FORMATTED[@]}" 2>&1 >/dev/null |
      grep -oE '^[^: ]+:[0-9]+:[0-9]+: error' | awk -F: '!seen[$1]++ {
        printf "%s:%s: not formatted as clang-format would (run clang-format -i)\n", $1, $2 }' \
      >>"$findings"
  fi
fi

if [ -s "$findings" ]; then
  count=$(wc -l <"$findings")
  cat "$findings"
  echo "check-layers: $count finding(s) in $ROOT" >&2
  exit 1
fi
echo "check-layers: the layers of $ROOT are kept apart and formatted"
exit 0
