/*
 * Builds the dialogs' wildcard filter from the reader table: a combined entry with every named
 * format's patterns, then one label and pattern pair per format.
 */
#include "engine/ModelFileFilter.h"

#include "model/ModelReaders.h"

namespace {

// "3d pos" -> "*.3d;*.pos"
std::string patterns(const char* endings) {
    std::string out;
    for (const char* p = endings; *p; ++p) {
        if (*p == ' ') continue;
        // A pattern begins at the first character or after a space, so "3d pos" gives
        // "*.3d;*.pos".
        if (p == endings || p[-1] == ' ') out += out.empty() ? "*." : ";*.";
        out += *p;
    }
    return out;
}

}  // namespace

std::string modelFileFilter() {
    std::string names, all, each;
    for (const ModelFormat& format : modelFormats()) {
        // Unnamed formats are left out of every entry.
        if (!format.name) continue;
        const std::string these = patterns(format.endings);
        names.append(names.empty() ? "" : ", ").append(format.name);
        all.append(all.empty() ? "" : ";").append(these);
        each.append("|").append(format.name).append(" files (").append(these);
        each.append(")|").append(these);
    }
    return std::string("All supported types (").append(names).append(")|").append(all).append(each);
}
