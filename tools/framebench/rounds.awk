# Shared by the reference-frame scripts: reads "name value" lines, one per figure and round,
# into v[name] (the values space-separated); med() and least() summarise such a list.
{ v[$1] = v[$1] " " $2 }
function med(s,   a, n, i, j, t) {
    n = split(s, a, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && a[j-1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return a[int((n + 1) / 2)]
}
function least(s,   a, n, i, m) {
    n = split(s, a, " "); m = a[1]
    for (i = 2; i <= n; i++) if (a[i] + 0 < m + 0) m = a[i]
    return m
}
# The other programs' share of each processor between rounds (cpubusy.sh's busy_<cpu> lines),
# "cpu median/max %" in processor order; empty when none was sampled.
function busy(   k, c, n, i, j, t, out) {
    n = 0
    for (k in v) if (k ~ /^busy_[0-9]+$/) c[++n] = substr(k, 6) + 0
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && c[j-1] > c[j]; j--) { t = c[j]; c[j] = c[j-1]; c[j-1] = t }
    for (i = 1; i <= n; i++) out = out sprintf("%s%d %s/%s", i > 1 ? ", " : "", c[i], med(v["busy_" c[i]]), most(v["busy_" c[i]]))
    return out
}
function most(s,   a, n, i, m) {
    n = split(s, a, " "); m = a[1]
    for (i = 2; i <= n; i++) if (a[i] + 0 > m + 0) m = a[i]
    return m
}
