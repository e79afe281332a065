#!/usr/bin/env python3
"""Checks of the Python reference against figures worked out independently.

    python3 check_reference.py

Each table row holds an input, the expected figure and a tolerance level;
the script prints every failing row and exits non-zero if there is one.
Quoted figures (a few significant digits, from hand calculation) are checked
to half a unit of their last digit; exact figures exactly.
"""

import io
import math
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import morvane_reference as ref  # noqa: E402

# Tolerance levels
EXACT = 'exact'
QUOTED = 'quoted'        # half a unit in the last digit of the quoted text

R, BOLTZ, HH = 8.314, 1.38e-23, 6.624e-34

failures = []


def check(name, value, expected, level=EXACT):
    """expected: a number (EXACT) or the text of a quoted figure (QUOTED)."""
    if level == EXACT:
        ok = value == expected
    else:
        text = expected.lower()
        mantissa, _, exponent = text.partition('e')
        decimals = len(mantissa.partition('.')[2])
        half_unit = 0.5 * 10.0 ** (-decimals + (int(exponent) if exponent
                                                  else 0))
        ok = abs(value - float(text)) <= half_unit
    if not ok:
        failures.append('%s: got %r, expected %s (%s)' %
                        (name, value, expected, level))


def comp_of(*wt):
    """1-based composition in the file order C, Si, Mn, Cr, Ni, Mo, V."""
    comp = [0.0] * 9
    comp[1:1 + len(wt)] = wt
    return comp


def c_of(*entries):
    c = [0.0] * 11
    c[1:1 + len(entries)] = entries
    return c


def fixed_network(gvol):
    """A loaded network whose output is gvol J/m^3 at every temperature."""
    net = ref.EvgvolMemory()
    net.hu, net.vars, net.ctrl = 13, 8, 13
    net.minmax[2][8] = 1.0
    net.minmax[1][9] = gvol / ref.RHO
    net.minmax[2][9] = 0.0
    ref.EVGVOL = net


# --- interface carbon contents --------------------------------------------
for tempk, causcem, causfer in [(1000.0, '0.0347', '0.0306'),
                                (1073.0, '0.0426', '0.0165'),
                                (1173.0, '0.0548', None)]:
    cem, fer, finf = ref.getcomp(tempk)
    check('getcomp(%g) causcem' % tempk, cem, causcem, QUOTED)
    if causfer is None:
        check('getcomp(%g) causfer floor' % tempk, fer, 0.0011)
    else:
        check('getcomp(%g) causfer' % tempk, fer, causfer, QUOTED)
    check('getcomp(%g) cferinf' % tempk, finf, 0.0)

# --- equilibrium austenite fraction, 0.2 C, Ac1 727 ------------------------
for temp, expected, level in [(726.0, 0.0, EXACT),
                              (727.0, '0.282', QUOTED),
                              (800.0, '0.732', QUOTED),
                              (850.0, 1.0, EXACT),
                              (927.0, 1.0, EXACT),    # quadratic negative
                              (1000.0, 1.0, EXACT)]:  # past the vertex
    check('evaleqvaus(0.2 C, %g)' % temp,
          ref.evaleqvaus(comp_of(0.2), temp, 727.0), expected, level)
check('evaleqvaus reads only carbon',
      ref.evaleqvaus(comp_of(0.2, 1, 1, 1, 1, 1, 1), 800.0, 727.0),
      ref.evaleqvaus(comp_of(0.2), 800.0, 727.0))

# --- alloy interaction parameters -------------------------------------------
for name, c, j, xbar, wdiff, t10, t20 in [
        ('0.2 C', c_of(0.2), 0, 0.0092, 8054.0, 0.0, 0.0),
        ('0.4 C 0.25 Si 0.8 Mn', c_of(0.4, 0.25, 0.8), 0, 0.0182, '8.40e3',
         '0.00137', '-0.325'),
        ('0.2 C 1.0 Mn', c_of(0.2, 0, 1.0), 0, 0.0092, '8.35e3', '0.0206',
         '-0.386'),
        ('moles', c_of(0.02, 0, 0.01, 0, 0, 0, 0, 0.97), 1, 0.02, '8.35e3',
         None, None)]:
    got_wdiff, got_xbar, got_t10, got_t20 = ref.vek_steel_omega(c, j)
    check('omega %s xbar' % name, got_xbar, xbar)
    check('omega %s wdiff' % name, got_wdiff, wdiff,
          EXACT if isinstance(wdiff, float) else QUOTED)
    for label, got, want in [('t10', got_t10, t10), ('t20', got_t20, t20)]:
        if want is not None:
            check('omega %s %s' % (name, label), got, want,
                  EXACT if isinstance(want, float) else QUOTED)
    check('omega %s mole fractions sum' % name, abs(sum(c[1:9]) - 1.0) < 1e-15,
          True)
# the carbon mole fraction is cut, never rounded up (0.00929 -> 0.0092)
check('omega cut', ref.vek_steel_omega(c_of(0.2), 0)[1], 0.0092)
check('omega order c', c_of(0.35, 0.25, 0.80, 0.05, 0.02, 0.10)[1:7],
      [0.35, 0.25, 0.80, 0.05, 0.02, 0.10])

# --- carbon diffusivity, xbar 0.0092, wdiff 8054 ----------------------------
check('cg(1073)', ref.vek_steel_cg(0.0092, 1073.0, 8054.0, R), '-1.90',
      QUOTED)
check('dcg(1073)', ref.vek_steel_dcg(0.0092, 1073.0, 8054.0, R), '118',
      QUOTED)
for tempk, diffcm in [(1000.0, '5.04e-09'), (1073.0, '1.66e-08'),
                      (1173.0, '6.74e-08')]:
    check('diffus(%g)' % tempk,
          ref.vek_steel_diffus(0.0092, tempk, 8054.0, R, BOLTZ, HH), diffcm,
          QUOTED)
# carbon-free steel: activity held at 1e-10, a negative diffusivity, and the
# caller's xbar stays 0, so every evaluation gives the same figure
xbar = 0.0
check('cg(xbar 0)', ref.vek_steel_cg(xbar, 1073.0, 8054.0, R), math.log(1e-10))
check('dcg(xbar 0)', ref.vek_steel_dcg(xbar, 1073.0, 8054.0, R), '-3.38e10',
      QUOTED)
first = ref.vek_steel_diffus(xbar, 1073.0, 8054.0, R, BOLTZ, HH)
check('diffus(xbar 0)', first, '-2.87e-09', QUOTED)
check('diffus(xbar 0) again', ref.vek_steel_diffus(xbar, 1073.0, 8054.0, R,
                                                   BOLTZ, HH), first)
check('dcg(xbar 1e-10)', ref.vek_steel_dcg(1e-10, 1073.0, 8054.0, R),
      '1.00e10', QUOTED)
check('diffus(xbar 1e-10)', ref.vek_steel_diffus(1e-10, 1073.0, 8054.0, R,
                                                 BOLTZ, HH), '8.48e-10',
      QUOTED)

# --- nucleation rate ---------------------------------------------------------
fixed_network(1.0e8)
check('fixed network', abs(ref.evgvol(1000.0, comp_of()) / 1.0e8 - 1) < 1e-15,
      True)
check('evali q 0', ref.evali(1.0, 0.0, 1000.0, 1.0e-5, comp_of()), '4.92e4',
      QUOTED)
check('evali 1e8 J/m3', ref.evali(0.013, 5.334, 1000.0, 1.0e-5, comp_of()),
      '611', QUOTED)
check('evali izero 0', ref.evali(0.0, 5.334, 1000.0, 1.0e-5, comp_of()), 0.0)
check('evali rcol halved',
      ref.evali(0.013, 5.334, 1000.0, 0.5e-5, comp_of()) /
      ref.evali(0.013, 5.334, 1000.0, 1.0e-5, comp_of()), '2.000000', QUOTED)
fixed_network(0.0)
check('evali gvol 0 = limit q m3mol gvol/10 -> 0',
      ref.evali(0.013, 5.334, 1000.0, 1.0e-5, comp_of()),
      ref.evali(0.013, 0.0, 1000.0, 1.0e-5, comp_of()))
fixed_network(-1.0e8)
check('evali negative driving force lowers the barrier',
      ref.evali(0.013, 5.334, 1000.0, 1.0e-5, comp_of()) >
      ref.evali(0.013, 0.0, 1000.0, 1.0e-5, comp_of()), True)

# --- network: zero weights give the midpoint of the output range ------------
net_dir = tempfile.mkdtemp(prefix='reference-net-')
try:
    with open(os.path.join(net_dir, 'weightfile'), 'w') as f:
        f.write('0 9.5\n' * 131)          # the second value is never read
    with open(os.path.join(net_dir, 'minmaxfile'), 'w') as f:
        f.write('0.9 1.0\n0 0.008\n0\n0.015\n' + '0 0.02\n' * 4 +
                '950 1300\n-2000 20000\n')
    ref.RUN_DIR = net_dir
    ref.EVGVOL = ref.EvgvolMemory()
    check('network midpoint', ref.evgvol(1000.0, comp_of(0.4)),
          9000.0 * 7800.0)
    check('network T min', (ref.evgvol(950.0, comp_of()), ref.EVGVOL.xnn[8]),
          (9000.0 * 7800.0, -0.5))
    check('network composition cached',
          ref.EVGVOL.xnn[2], (0.4 / 100.0 - 0.0) / 0.008 - 0.5)
finally:
    shutil.rmtree(net_dir)

# --- colony geometry ----------------------------------------------------------
for lcol, leut, n, atot in [(2.0e-5, 5.0e-6, 2, 2.5e-10),
                            (3.0e-5, 5.0e-6, 3, 8.75e-10),
                            (2.0e-5, 2.0e-5, 0, 1.0e-10)]:
    ref.VOLFRAC = ref.VolfracMemory()
    out = ref.volfrac(comp_of(), 1, 1, leut, 1, lcol, 0, 0, 7.0, 8.0, 9.0,
                      10.0, 0, 0, 0, 0.0)
    check('volfrac set-up %g/%g n' % (lcol, leut), ref.VOLFRAC.n, n)
    check('volfrac set-up %g/%g atot' % (lcol, leut),
          abs(ref.VOLFRAC.atot / (atot * ref.VOLFRAC_PI) - 1) < 1e-12, True)
    check('volfrac set-up leaves arguments', out, (7.0, 8.0, 9.0, 10.0))
r = 3.0e-6
check('disc covered to its radius',
      abs(ref.covered_area(r, r) / (r * r) -
          (2 * ref.VOLFRAC_PI / 3 - math.sqrt(3) / 2)) < 1e-12, True)
check('disc covered whole', ref.covered_area(r, 2 * r),
      ref.VOLFRAC_PI * (r * r))
check('disc radius clamped', ref.lamella_radius(3, 5.0e-6, 1.5e-5), 0.0)

# --- number fields -------------------------------------------------------------
for value, width, decimals, text in [
        (12.5, 6, 2, ' 12.50'), (725.0, 6, 1, ' 725.0'),
        (-273.0, 6, 1, '-273.0'), (0.0, 6, 2, '  0.00'),
        (0.125, 6, 4, '0.1250'), (-0.0001, 6, 4, '-.0001'),
        (-0.00004, 6, 4, '-.0000'), (1000.0, 6, 2, '******'),
        (999.994, 6, 2, '999.99'), (999.995, 6, 2, '******'),
        (-1000.0, 6, 1, '******'), (10000.0, 6, 1, '******'),
        (-999.9, 6, 1, '-999.9'), (math.nan, 6, 4, '******'),
        (0.385, 5, 3, '0.385'), (0.00005, 6, 4, '0.0001'),
        (0.00015, 6, 4, '0.0001')]:            # ties go by the binary value
    check('fixed_field(%r,%d,%d)' % (value, width, decimals),
          ref.fixed_field(value, width, decimals), text)
check('header', (ref.HEADER, len(ref.HEADER)),
      (' Time /s  Temp./C  Vaus   Vpearl   Vfer    Vpfr    Vpcm     Total',
       65))

# --- free-form reading ------------------------------------------------------------
ff_dir = tempfile.mkdtemp(prefix='reference-ff-')
try:
    def reader_of(text):
        path = os.path.join(ff_dir, 'f')
        with open(path, 'w') as f:
            f.write(text)
        return ref.FreeFormReader(path, 'f')

    rd = reader_of('0.35,0.25 , 0.8,0.1,0.05\n\n 0.02 0 9 9\n725\n1,2\n')
    check('freeform commas, lines, skip rest', rd.read(7),
          [0.35, 0.25, 0.8, 0.1, 0.05, 0.02, 0.0])
    check('freeform next line', rd.read(1), [725.0])
    check('freeform last line without more', rd.read(2), [1.0, 2.0])
    for text, exc in [('1 2\n', ref.EndOfData), ('1 ****\n', ref.IoError),
                      ('1 2x\n', ref.IoError), ('1 e5\n', ref.IoError),
                      ('1 inf\n', ref.IoError)]:
        try:
            reader_of(text).read(3 if exc is ref.EndOfData else 2)
            failures.append('freeform %r: no error' % text)
        except exc:
            pass
    check('freeform exponent forms', reader_of('.5000E-05 -3e+2 +7.\n')
          .read(3), [5.0e-6, -300.0, 7.0])
finally:
    shutil.rmtree(ff_dir)

# --- clipping of an interval at Ac1 -------------------------------------------
st = ref.ModelState()
st.ae1 = 725.0
for (t0, T0, t1, T1, absolute), (case, inctemp, inctime, start) in [
        ((0, 20, 78, 800, False), ('A', 75.0, 7.5, 725.0)),
        ((78, 800, 1000, 800, False), ('C', 0.0, 922.0, 800.0)),
        ((100, 800, 200, 700, False), ('B', -75.0, 75.0, 800.0)),
        ((100, 800, 200, 725, False), ('C', -75.0, 100.0, 800.0)),
        ((100, 725, 200, 700, False), ('D', None, None, None)),
        ((100, 725, 200, 800, False), ('A', 75.0, 100.0, 725.0)),
        ((200, 800, 100, 800, True), ('C', 0.0, 100.0, 800.0)),
        ((200, 800, 100, 800, False), ('C', 0.0, -100.0, 800.0))]:
    st.time, st.temp, st.nexttime, st.nexttemp = t0, T0, t1, T1
    got = ref.clip(st, absolute)
    row = 'clip %s' % ((t0, T0, t1, T1, absolute),)
    check(row + ' case', got, case)
    if case != 'D':
        check(row + ' increments', (st.inctemp, st.inctime, st.tstart),
              (inctemp, inctime, start))


# --- whole runs in fresh directories -----------------------------------------
def run_case(files):
    """Run the reference on the given files; returns (console, table rows)."""
    d = tempfile.mkdtemp(prefix='reference-run-')
    try:
        for name, text in files.items():
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
        saved = sys.stdout
        sys.stdout = io.StringIO()
        try:
            status = ref.main(['morvane_reference.py', d])
            console = sys.stdout.getvalue().split('\n')[:-1]
        finally:
            sys.stdout = saved
        with open(os.path.join(d, ref.TABLE_NAME)) as f:
            table = f.read().split('\n')
        check('run status', status, 0)
        check('table ends with a line feed', table[-1], '')
        return console, table[:-1]
    finally:
        shutil.rmtree(d)


def case_file(name):
    with open(os.path.join(HERE, 'cases', 'worked', name)) as f:
        return f.read()


STARTUP = ['  ...and opens output file ...',
           ' using data from "inputfile3"',
           ' ...Opening files ...',
           ' Output data stored in "outputfile2" ',
           ' ... Heating to reaction temperature  ...']
steel = case_file('inputfile3')
network = {'weightfile': case_file('weightfile'),
           'minmaxfile': case_file('minmaxfile')}

console, table = run_case(dict(network, inputfile3=steel,
                               temperature=case_file('temperature')))
check('worked console', console, STARTUP + [
    ' ...The austenitisation of pearlite begins...',
    ' ...Steady growth of austenite in pearlite colonies...',
    ' ... Austenitisation of ferrite ...',
    ' End of Time - Temperature data',
    ' .......Final Vaus=  1.0'])
check('worked rows', [(len(line), line[:16]) for line in table[1:]],
      [(66, '   0.00   -273.0'), (66, '   0.00     20.0'),
       (66, '  78.00    800.0'), (66, ' ******    800.0')])
check('worked totals', [line[60:] for line in table[1:]], ['1.0000'] * 4)

# the first point ends the schedule; the network files are never needed
console, table = run_case({'inputfile3': steel, 'temperature': '-1 0\n'})
check('empty schedule console', console, STARTUP + [
    ' End of Time - Temperature data', ' .......Final Vaus=  0.0'])
check('empty schedule table', table, [ref.HEADER,
      '   0.00   -273.0  0.0000  0.5000  0.5000  0.0000  0.0000    1.0000'])

# never above Ac1: one row per point plus the starting row, no stage
console, table = run_case({'inputfile3': steel,
                           'temperature': '0 20\n10,700\n20 725\n-5 0\n'})
check('below Ac1 console', console, STARTUP + [
    ' End of Time - Temperature data', ' .......Final Vaus=  0.0'])
check('below Ac1 rows', [line[:16] for line in table[1:]],
      ['   0.00   -273.0', '   0.00     20.0', '  10.00    700.0',
       '  20.00    725.0'])

# a weight file one value short: the message at every evaluation, run goes on
short = dict(network, inputfile3=steel, temperature='0 720\n1 726\n-1 0\n')
short['weightfile'] = '\n'.join(network['weightfile'].split('\n')[:130]) + '\n'
console, table = run_case(short)
message = (' READ has arrived to the end of file weightfile   please add some '
           'carriage feeds to the end of that file')
# 1000 sub-steps of the first stage and the recomputation at the last point
check('short weight file messages', console.count(message), 1001)
check('short weight file table rows', len(table), 4)

# a cell whose lengths do not add up: the sum check at every computation
console, table = run_case({'inputfile3': steel.replace('.1000E-04', '.1010E-04',
                                                       1),
                           'temperature': '0 20\n-1 0\n'})
sums = [line for line in console
        if line.startswith(' Error in total volume fractions ')]
check('sum check lines', len(sums), 2)
check('sum check value', float(sums[0].split()[-1]), '1.009901', QUOTED)
check('sum check rows', [line[60:] for line in table[1:]],
      ['0.9901', '0.9901'])

# the expected results kept with the cases are those the reference gives now
for case in sorted(os.listdir(os.path.join(HERE, 'cases'))):
    folder = os.path.join(HERE, 'cases', case)
    inputs = {}
    for name in ('inputfile3', 'temperature', 'weightfile', 'minmaxfile'):
        with open(os.path.join(folder, name)) as f:
            inputs[name] = f.read()
    console, table = run_case(inputs)
    with open(os.path.join(folder, 'console.ref')) as f:
        check('case %s console.ref' % case, console, f.read().split('\n')[:-1])
    with open(os.path.join(folder, ref.TABLE_NAME)) as f:
        check('case %s %s' % (case, ref.TABLE_NAME), table,
              f.read().split('\n')[:-1])

if failures:
    print('\n'.join(failures))
    print('%d check(s) failed' % len(failures))
    sys.exit(1)
print('all reference checks passed')
