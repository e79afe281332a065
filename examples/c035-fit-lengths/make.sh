#!/bin/sh
# Remakes every file of this example with the programs of BUILD_DIR (default ../../build):
#   examples/c035-fit-lengths/make.sh [BUILD_DIR]
# 1. the "measured" continuous-heating diagram of the steel true-inputfile3, by morvane-cht,
#    and the fit of izero and lalpha to it from the wrong start inputfile3;
# 2. the "measured" slow-heating temperatures of the same steel with a lever-rule table of
#    Ac3 = 792 degC, by morvane-eqtable and morvane-cht, and the fit of ac3 to them.
set -e
cd "$(dirname "$0")"
B=$(cd "${1:-../../build}" && pwd)/apps
# 1. The diagram at five rates, under the built-in fits; the fit sees the first four, 1000 K/s is left out to check the fit.
"$B/morvane-cht" true-inputfile3 --network default --equilibrium builtin --rates 10,30,100,300,1000 --peak 1200 --hold 0 \
    --csv cht-true.csv --no-warnings > /dev/null
# As a dilatometer reports them: to 0.1 K, the final fraction dropped.
awk -F, 'NR == 1 { print "rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C"; next }
         NR <= 5 { printf "%s,%.1f,%.1f,%.1f,%.1f\n", $1, $2, $3, $4, $5 }' cht-true.csv > measured.csv
"$B/morvane-fit" inputfile3 --temperatures measured.csv --fit izero,lalpha --sensitivity --no-warnings --equilibrium builtin \
    -o fitted-inputfile3 --report report.json --png fit.png > console.txt
"$B/morvane-cht" fitted-inputfile3 --network default --equilibrium builtin --rates 1000 --peak 1200 --hold 0 \
    --csv cht-fitted-1000.csv --no-warnings > /dev/null
# 2. Slow heating with the steel's own equilibrium; the fit starts from Ac3 = 770 degC.
"$B/morvane-eqtable" --equilibrium builtin --ac1 728 --ac3 792 true-inputfile3 -o equilibrium-true.csv --no-warnings > /dev/null
"$B/morvane-cht" true-inputfile3 --network default --equilibrium equilibrium-true.csv --rates 0.05,0.1,0.3 \
    --peak 1000 --hold 0 --csv slow-true.csv --no-warnings > /dev/null
awk -F, 'NR == 1 { print "rate_K_per_s,T_start_C,T_finish_C"; next }
         { printf "%s,%.1f,%.1f\n", $1, $2, $5 }' slow-true.csv > slow.csv
"$B/morvane-fit" true-inputfile3 --temperatures slow.csv --fit ac3 --ac3-start 770 --peak 1000 --sensitivity --equilibrium builtin \
    --no-warnings --equilibrium-out equilibrium-fitted.csv --report report-ac3.json --png fit-ac3.png \
    > console-ac3.txt
