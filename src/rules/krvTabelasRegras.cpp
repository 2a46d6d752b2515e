// The registration tables of the authority's rules per manual version, in run order.
#include "rules/krvRegistroRegras.h"

namespace krv {

// Order decides what the user sees, because the first failing rule ends the run: an invoice that
// breaks both GW11 and GW12 is reported for GW12 here, but for GW11 in the two later tables. The
// entries are views of string literals, so they stay valid for the whole program.
const std::vector<std::string_view> kTabela40 = {
    "GA03", "GB07", "GB09.1", "GB10.2", "GB10a", "GB12", "GB12.1", "GB13", "GB17", "GB20d", "GB20e", "GB20i", "GB22",
    "GB22.1", "GB23", "GB25", "GB25.1", "GB25.2", "GB26", "GB28", "GC02", "GC02a", "GC02a.1", "GC10", "GC10.1",
    "GC17", "GD01", "GE02", "GE02.1", "GE02.2", "GE03", "GE10", "GE10.1", "GE10.2", "GE14", "GE14.1", "GE17", "GF02",
    "GF02a", "GF07", "GF07.1", "GF07.2", "GG02", "GG02a", "GG07", "GG07.1", "GG07.2", "GI03", "GI12", "GI08",
    "GI08.1", "GI08.2", "GI08.3", "GI08.4", "GI08.5", "GI08.7", "GI08.8", "GN12", "GN17", "GU01", "GU05", "GX04",
    "GX05", "GX07", "GX17", "GI01", "GI18", "GY01", "GN28", "GN28.1", "GN28.2", "GW03", "GW04", "GW05", "GW06",
    "GW07", "GW08", "GW09", "GW10", "GW12", "GW11", "GW13", "GW14", "GW15", "GW18", "GW19", "GW20", "GW21", "GW22",
    "GI05.2", "GI05.3",
};

// Holds each name of kTabela40 and adds eleven, among them J02c, GL101 and GW16b. Shared names do
// not all keep their place: GB09.1 runs third under manual 4.0 and after the totals here. GW16b
// has a test for tr50 and tr50a only, which is why kTabela40 does not list it.
const std::vector<std::string_view> kTabela50 = {
    "GA03", "GB07", "GB10.2", "GB10a", "GB12", "GB12.1", "GB13", "GB17", "GB20d", "GB20e", "GB20i", "GB22", "GB22.1",
    "GB23", "GB25", "GB25.1", "GB25.2", "GB26", "GB28", "GC02", "GC02a", "GC02a.1", "GC10", "GC10.1", "GC17", "GD01",
    "GE02", "GE02.1", "GE02.2", "GE03", "GE10", "GE10.1", "GE10.2", "GE14", "GE14.1", "GE17", "GF02", "GF02a", "GF07",
    "GF07.1", "GF07.2", "GG02", "GG02a", "GG07", "GG07.1", "GG07.2", "GI03", "GI12", "GI08", "GI08.1", "GI08.2",
    "GI08.3", "GI08.4", "GI08.5", "GI08.7", "GI08.8", "GN12", "GN17", "GU01", "GU05", "GX04", "GX05", "GX07", "GX17",
    "GI01", "GI18", "GY01", "GN28.2", "GW03", "GW04", "GW05", "GW06", "GW07", "GW08", "GW09", "GW10", "GW11", "GW12",
    "GW13", "GW14", "GW15", "GW18", "GW19", "GW20", "GW21", "GW22", "J02c", "GB09.1", "GL101", "GN28", "GN28.1",
    "GI05.2", "GI05.3", "GN16", "GB13a", "GB13b", "GB20", "GB20ha", "GB20ia", "GB20m", "GB25.3", "GW16b",
};

// Not a superset of kTabela50: GB10.2, GB10a, GU05, GN28.2 and GI05.2 are among the names absent
// here, while GB10.3, GU05.10, GN28_2 and GI05.10 appear. Spelling matters, since names differ by
// a single character: GN28.1 and GN28_2 use different separators, and GW04 and GW04.a are two
// entries. When a rule is added, its place decides which violation is reported first.
const std::vector<std::string_view> kTabela50a = {
    "GA03", "GB06", "GB06.1", "GB26.1", "GB07", "GB10.3", "GB12", "GB12.1", "GB13", "GB17", "GB20d", "GB20e", "GB20i",
    "GB21.2", "GB22", "GB22.1", "GB22.3", "GB23", "GB25", "GB25.1", "GB25.2", "GB25.3", "GB25.4", "GB25b", "GB25.7",
    "GB26", "GB28", "GC02", "GC02a", "GC02a.1", "GC10", "GC10.1", "GC17", "GC18.14", "GC18.40", "GD01", "GD01.2",
    "GE02", "GE02.1", "GE02.2", "GE03", "GE10", "GE10.1", "GE10.2", "GE14", "GE14.1", "GE17", "GF02", "GF02a", "GF07",
    "GF07.1", "GF07.2", "GG02", "GG02a", "GG07", "GG07.1", "GG07.2", "GI03", "GI12", "GI08", "GI08.1", "GI08.2",
    "GI08.3", "GI08.4", "GI08.5", "GI08.7", "GI08.8", "GI08.9", "GI08.10", "GI08.12", "GI08.13", "GI17.10", "GI23.10",
    "GN12", "GN17", "GU01", "GU05.10", "GX04", "GX05", "GX07", "GX17", "GI01", "GI18", "GY01", "GW03", "GW04",
    "GW04.a", "GW05", "GW06", "GW07", "GW08", "GW09", "GW10", "GW11", "GW12", "GI08.20", "GI08.30", "GW13", "GW14",
    "GW15", "GW18", "GW19", "GW20", "GW21", "GW22", "J02c", "GB09.1", "GB09.2", "GL101", "GN28", "GN28.1", "GE01",
    "GE03a", "GE03a.1", "GE03a.2", "GE03a.3", "GE04", "GE05", "GE12", "GE12.1", "GE12.2", "GE12.3", "GE16.a",
    "GE17.1", "GE17.2", "GE17.3", "GI23.b", "GI23.d", "GI23d.1", "GI23.e", "GI29.a", "GI50", "GI51", "GI54", "GI54.1",
    "GL102a", "GLB01.3", "GN16_04", "GN16a", "GN16c", "GN17_2", "GN28_2", "GO09_10", "GQ01_2", "GS01_2", "GW16a",
    "GW22b", "GW22c", "GW22d", "GW22e", "GW22f", "GX04.1", "GZA01", "GZA01.1", "GZB02", "GI05.10", "GI05.3",
    "GLA11.10", "GLA16.10", "GN16", "N16.20", "GW16b", "GNA01.20", "GNA01.30", "GNA09.10", "GNA09.30", "NA13.10",
    "W04c.10", "W04e.10", "W04g.10", "E16a.30", "N12.70", "N12.80", "N12a.70", "N23.10", "NA09.20", "NA11.10", "GW16",
    "BA02.40", "U14.10", "B09.30", "G07.20", "I08.190",
};

}  // namespace krv
