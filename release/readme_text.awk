# Makes the zip's README.txt: the template as it stands, with each line
# "%% HEADING" replaced by the section under that heading in the Markdown
# files given (README.md and the docs it shares with the zip), turned into
# plain text for Notepad; "%% FILE#HEADING" names the file too, for a heading
# that more than one file has. @VERSION@ becomes the version. Lines end in CRLF.
# Usage: awk -v version=1.2.3 -v output=README.txt -v template=release/README.txt.in \
#            -f release/readme_text.awk README.md docs/panel-keys.md ...
#
# The Markdown it turns into text is the kind README.md uses: paragraphs,
# "- " and "1. " lists, tables, fenced code, `code`, **bold** and
# [links](target).

BEGIN { width = 76 }

# Inline marks dropped: the text stays, the marks and link targets go.
function plain(text) {
    gsub(/\*\*/, "", text)
    while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH)
        sub(/\]\(.*$/, "", link)
        text = substr(text, 1, RSTART - 1) substr(link, 2) substr(text, RSTART + RLENGTH)
    }
    gsub(/`/, "", text)
    gsub(/…/, "...", text)
    return text
}

function emit(line) { printf "%s\r\n", line > output }

# Prints `text` wrapped at `width`, the first line behind `first`, the others
# behind `rest`.
function wrap(text, first, rest,    words, count, i, line, lead) {
    count = split(text, words, / +/)
    line = ""
    lead = first
    for (i = 1; i <= count; i++) {
        if (words[i] == "") continue
        if (line != "" && length(lead line " " words[i]) > width) {
            emit(lead line)
            lead = rest
            line = ""
        }
        line = (line == "" ? words[i] : line " " words[i])
    }
    if (line != "") emit(lead line)
}

function spaces(count,    text) {
    text = ""
    while (count-- > 0) text = text " "
    return text
}

# The cells of a table row, cleaned, into cells[1..n]; returns n.
function row_cells(row, cells,    count, i) {
    sub(/^ *\|/, "", row)
    sub(/\| *$/, "", row)
    count = split(row, cells, /\|/)
    for (i = 1; i <= count; i++) {
        cells[i] = plain(cells[i])
        gsub(/^ +| +$/, "", cells[i])
    }
    return count
}

# A table without its header: two columns as a term and its meaning below it,
# more as columns with the last one wrapped.
function print_table(rows, count,    r, c, n, cells, widths, lead) {
    for (r = 3; r <= count; r++) {
        n = row_cells(rows[r], cells)
        for (c = 1; c < n; c++) if (length(cells[c]) > widths[c]) widths[c] = length(cells[c])
    }
    for (r = 3; r <= count; r++) {
        n = row_cells(rows[r], cells)
        if (n == 2) {
            wrap(cells[1], "  ", "    ")
            wrap(cells[2], "      ", "      ")
            continue
        }
        lead = "  "
        for (c = 1; c < n; c++) lead = lead cells[c] spaces(widths[c] - length(cells[c]) + 2)
        wrap(cells[n], lead, spaces(length(lead)))
    }
}

# Turns the Markdown lines body[1..count] into text, one blank line between
# blocks (paragraphs, lists, tables, code).
function print_section(body, count,    i, line, paragraph, item, rows, row_count, in_code, shown, gap) {
    paragraph = ""
    for (i = 1; i <= count + 1; i++) {
        line = (i <= count) ? body[i] : ""
        if (in_code && line !~ /^```/) {
            emit("  " line)
            continue
        }
        # What is pending ends where another kind of line begins.
        if (paragraph != "" && (line ~ /^(- |[0-9]+\. |```|\|)/ || line ~ /^ *$/)) {
            wrap(plain(paragraph), item ? marker : "", item ? spaces(length(marker)) : "")
            paragraph = ""
        }
        if (row_count > 0 && line !~ /^\|/) {
            print_table(rows, row_count)
            row_count = 0
        }
        if (line ~ /^ *$/) {
            if (shown) gap = 1
            item = 0
            continue
        }
        # A new block: the first line of a paragraph, list, table or code.
        if (paragraph == "" && row_count == 0 && !(item && line ~ /^(- |[0-9]+\. )/)) {
            if (gap) emit("")
            gap = 0
            shown = 1
        }
        if (line ~ /^```/) {
            in_code = !in_code
        } else if (line ~ /^\|/) {
            rows[++row_count] = line
        } else if (match(line, /^(- |[0-9]+\. )/)) {
            marker = substr(line, 1, RLENGTH)
            paragraph = substr(line, RLENGTH + 1)
            item = 1
        } else {
            sub(/^ +/, "", line)
            paragraph = (paragraph == "" ? line : paragraph " " line)
        }
    }
}

# The Markdown files: each section's lines by its heading, up to the next
# heading; where each heading stands.
FNR == 1 { heading = ""; fenced = 0 }
{
    if ($0 ~ /^```/) fenced = !fenced
    if (!fenced && $0 ~ /^#+ /) {
        heading = $0
        sub(/^#+ +/, "", heading)
        place = (heading in found_in) ? found_in[heading] " and " FILENAME : FILENAME
        found_in[heading] = place
        lines[heading] = 0
        lines[FILENAME "#" heading] = 0
        next
    }
    if (heading != "") {
        section[heading, ++lines[heading]] = $0
        section[FILENAME "#" heading, ++lines[FILENAME "#" heading]] = $0
    }
}

function fail(message) {
    print "readme_text.awk: " message > "/dev/stderr"
    failed = 1
    exit 1
}

END {
    if (failed) exit 1
    while ((got = getline line < template) > 0) take_template_line(line)
    if (got < 0) fail("cannot read " template)
}

function take_template_line(line,    wanted, n, first, k) {
    if (line !~ /^%% /) {
        gsub(/@VERSION@/, version, line)
        emit(line)
        return
    }
    wanted = substr(line, 4)
    if (!(wanted in lines)) fail("no Markdown file given has a section \"" wanted "\"")
    if (wanted in found_in && found_in[wanted] ~ / and /) fail("\"" wanted "\" is the heading of more than one section (" found_in[wanted] ")")
    n = lines[wanted]
    # Blank lines around the section's body are the template's to set.
    first = 1
    while (first <= n && section[wanted, first] ~ /^ *$/) first++
    while (n >= first && section[wanted, n] ~ /^ *$/) n--
    delete body
    # The Markdown names the zip kestrova-VERSION.zip; here it has its name.
    for (k = first; k <= n; k++) {
        body[k - first + 1] = section[wanted, k]
        gsub(/kestrova-VERSION/, "kestrova-" version, body[k - first + 1])
    }
    print_section(body, n - first + 1)
}
