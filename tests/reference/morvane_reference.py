#!/usr/bin/env python3
"""Independent re-implementation of a whole morvane run, in plain Python.

    python3 morvane_reference.py DIR

reads DIR/inputfile3, DIR/temperature and, once nucleation is first
evaluated, DIR/weightfile and DIR/minmaxfile; writes the console text to
standard output and the results table to DIR/outputfile2.ref.

Every formula is evaluated in IEEE double precision in the order in which it
is written below; the two single-precision quantities of the model (the
colony-front velocity vave and the barrier per mole gmol with its sum with
the activation energy) are rounded to binary32 explicitly.  Arrays keep the
numbering of the model: index 0 is unused, entries start at 1.

Only the standard library is used (math, struct, sys, os), so the result
depends on nothing but the platform's libm.
"""

import math
import os
import struct
import sys


# ---------------------------------------------------------------------------
# Errors, arithmetic helpers
# ---------------------------------------------------------------------------

class IoError(Exception):
    """An input or output failure: the file concerned and what went wrong."""

    def __init__(self, file, what):
        Exception.__init__(self, '%s: %s' % (file, what))
        self.file = file
        self.what = what


class EndOfData(IoError):
    """A read that reached the end of its file before it had all its values."""


def to_single(x):
    """Round a double to the nearest binary32 value and widen it back.

    Values beyond the binary32 range become infinities of the same sign, as a
    C++ float conversion gives them (struct refuses them)."""
    try:
        return struct.unpack('f', struct.pack('f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


# libm semantics where Python's math module raises instead of returning an
# IEEE special value (log of 0 or of a negative number, real power of a
# negative number, overflowing exponential, square root of a negative number).

def c_log(x):
    if x > 0.0 or math.isnan(x):
        return math.log(x)
    if x == 0.0:
        return -math.inf
    return math.nan


def c_exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def c_pow(x, y):
    try:
        return math.pow(x, y)
    except ValueError:
        return math.nan
    except OverflowError:
        return math.inf


def c_sqrt(x):
    return math.sqrt(x) if x >= 0.0 else math.nan


# ---------------------------------------------------------------------------
# Console, number fields, free-form reading
# ---------------------------------------------------------------------------

def console_line(text):
    """One console line: a blank, then the text."""
    sys.stdout.write(' ' + text + '\n')


def free_number(x):
    """A double on a console line: the shortest text that reads back exactly."""
    return repr(x)


def fixed_field(value, width, decimals):
    """Fixed-point field: rounded to `decimals`, right-justified in `width`.

    The zero before the point is written where it fits and dropped only when
    the text would otherwise be too wide ("-.0001" in six characters); a text
    still too wide, or a value that is not finite, fills the field with
    asterisks."""
    if not math.isfinite(value):
        return '*' * width
    text = '%.*f' % (decimals, value)
    if len(text) > width:
        if text.startswith('0.'):
            text = text[1:]
        elif text.startswith('-0.'):
            text = '-' + text[2:]
    if len(text) > width:
        return '*' * width
    return text.rjust(width)


def is_decimal(token):
    """Optional sign, digits with or without a point, optional exponent."""
    n = len(token)
    k = 0
    if k < n and token[k] in '+-':
        k += 1
    digits = 0
    while k < n and token[k].isdigit() and token[k].isascii():
        k += 1
        digits += 1
    if k < n and token[k] == '.':
        k += 1
        while k < n and token[k].isdigit() and token[k].isascii():
            k += 1
            digits += 1
    if digits == 0:
        return False
    if k < n and token[k] in 'eE':
        k += 1
        if k < n and token[k] in '+-':
            k += 1
        exp_digits = 0
        while k < n and token[k].isdigit() and token[k].isascii():
            k += 1
            exp_digits += 1
        if exp_digits == 0:
            return False
    return k == n


class FreeFormReader:
    """Free-form reading of a text file.

    Each read begins on the first line that no earlier read has touched,
    takes its values from that line and, when it runs out, from the following
    lines (blank lines passed over), and skips the rest of the line that held
    its last value.  Values are separated by blanks, tabs, commas and line
    ends."""

    def __init__(self, path, name):
        self.name = name
        try:
            with open(path, 'r', encoding='latin-1', newline='') as f:
                text = f.read()
        except OSError as e:
            raise IoError(name, 'cannot be opened for reading (%s)' %
                          (e.strerror or e))
        lines = text.split('\n')
        if lines and lines[-1] == '':
            lines.pop()              # the line feed that ends the last line
        self.lines = [line.rstrip('\r') for line in lines]
        self.next_line = 0

    def read(self, count):
        values = []
        while len(values) < count:
            if self.next_line >= len(self.lines):
                raise EndOfData(self.name, 'end of file after %d of %d values '
                                'of a read' % (len(values), count))
            line = self.lines[self.next_line]
            self.next_line += 1
            for token in line.replace(',', ' ').replace('\t', ' ').split(' '):
                if token == '':
                    continue
                if not is_decimal(token):
                    raise IoError(self.name, 'value "%s" on line %d is not a '
                                  'number' % (token, self.next_line))
                values.append(float(token))
                if len(values) == count:
                    break            # the rest of this line is skipped
        return values


# Directory of the run; all files are taken from it.
RUN_DIR = '.'


def run_path(name):
    return os.path.join(RUN_DIR, name)


# ---------------------------------------------------------------------------
# Input data file
# ---------------------------------------------------------------------------

def getdat(unit):
    """Read the steel data from "inputfile3".

    Returns comp (1-based, entries 1..7 read, entry 8 zero), lalpha, lhypo,
    leut, lpearl, lcol, ae1, izero, q.  The channel number has no meaning
    here beyond being passed."""
    console_line('using data from "inputfile3"')
    reader = FreeFormReader(run_path('inputfile3'), 'inputfile3')
    comp = [0.0] * 9
    comp[1:8] = reader.read(7)
    lalpha, lhypo, leut, lpearl, lcol = reader.read(5)
    (ae1,) = reader.read(1)
    izero, q = reader.read(2)
    return comp, lalpha, lhypo, leut, lpearl, lcol, ae1, izero, q


# ---------------------------------------------------------------------------
# Results table
# ---------------------------------------------------------------------------

HEADER = (' ' + 'Time /s' + '  ' + 'Temp./C' + '  ' + 'Vaus' + '   ' +
          'Vpearl' + '   ' + 'Vfer' + '    ' + 'Vpfr' + '    ' + 'Vpcm' +
          '     ' + 'Total')


class Outdat2Memory:
    def __init__(self):
        self.file = None
        self.vtot = 0.0


OUTDAT2 = Outdat2Memory()

# Name under which the reference writes the table, so that it can sit beside
# the table of the program under test.
TABLE_NAME = 'outputfile2.ref'


def outdat2(unit, time, temp, vaus, vper, vffr, vpfr, vpcm, mode):
    """Results table: mode 0 opens it and writes the header, 1 writes a
    row, 2 closes it; any other mode does nothing."""
    m = OUTDAT2
    if mode == 0:
        console_line('Output data stored in "outputfile2" ')
        try:
            m.file = open(run_path(TABLE_NAME), 'w', encoding='ascii',
                          newline='\n')
            m.file.write(HEADER + '\n')
        except OSError as e:
            raise IoError(TABLE_NAME, 'cannot be written (%s)' %
                          (e.strerror or e))
    elif mode == 1:
        m.vtot = (vaus + vper) + vffr
        row = (' ' + fixed_field(time, 6, 2) + '   ' +
               fixed_field(temp, 6, 1) + '  ' +
               fixed_field(vaus, 6, 4) + '  ' +
               fixed_field(vper, 6, 4) + '  ' +
               fixed_field(vffr, 6, 4) + '  ' +
               fixed_field(vpfr, 6, 4) + '  ' +
               fixed_field(vpcm, 6, 4) + '    ' +
               fixed_field(m.vtot, 6, 4))
        try:
            m.file.write(row + '\n')
            m.file.flush()
        except OSError as e:
            raise IoError(TABLE_NAME, 'cannot be written (%s)' %
                          (e.strerror or e))
    elif mode == 2:
        m.file.close()
        m.file = None


# ---------------------------------------------------------------------------
# Interface carbon contents and equilibrium austenite fraction
# ---------------------------------------------------------------------------

def getcomp(tempk):
    """Carbon mole fractions at the interfaces at tempk (K).

    Returns causcem (austenite/cementite), causfer (austenite/ferrite, floored
    at 0.0011, which takes over near 888 degC) and cferinf (ferrite, always
    0).  Undefined (NaN or infinite) at or below 0 degC."""
    tc = tempk - 273.0
    cferinf = 0.0
    causfer = 1.00124020384 - 0.14731818505 * c_log(tc)
    if causfer <= 0.0011:
        causfer = 0.0011
    causcem = 2.60127e-08 * c_pow(tc, 2.14054207323)
    return causcem, causfer, cferinf


# Vertex of the quadratic for the carbon content of austenite in equilibrium
# with ferrite, in K (about 1199.9 K); beyond it the quadratic's fit no
# longer describes a shrinking carbon content, so the fraction is 1.
EQVAUS_VERTEX = 0.04394 / (2 * 1.831e-05)


def evaleqvaus(comp, temp, ae1):
    """Equilibrium austenite volume fraction at temp (degC), lever rule.

    0 below ae1; 1 where the quadratic (weight percent carbon of austenite in
    equilibrium with ferrite) has dropped to zero or below, or the
    temperature lies past its vertex; otherwise carbon / quadratic, cut at
    1."""
    xc = comp[1]
    t = temp + 273.0
    if temp < ae1:
        return 0.0
    quad = 1.831e-05 * (t * t) - 0.04394 * t + 26.34
    if quad <= 0.0 or t >= EQVAUS_VERTEX:
        return 1.0
    frac = xc / quad
    if frac > 1.0:
        return 1.0
    return frac


# ---------------------------------------------------------------------------
# Alloy interaction parameters
# ---------------------------------------------------------------------------

# Atomic masses, g/mol, in the element order C, Si, Mn, Ni, Mo, Cr, V, Fe.
ATOMIC_MASS = [0.0, 12.0115, 28.09, 54.94, 58.71, 95.94, 52.0, 50.94, 55.84]

# Polynomials in the mole fraction of each alloying element, cal/mol,
# coefficients from x^6 down to the constant term (Si, Mn, Ni, Mo, Cr, V).
OMEGA_POLY = [
    None, None,
    [69547000.0, -24233000.0, 3864000.0, -280061.63, 45802.87, 763.8167,
     2013.0341],
    [-138850000.0, 31716000.0, 2011900.0, -21647.96, 6287.52, -1764.095,
     2012.067],
    [-555310000.0, 188380000.0, -24968000.0, 1621600.0, -54915.32, 2330.2424,
     2006.8017],
    [-208260000.0, 84110000.0, -13306000.0, 1032800.0, -37906.61, -2997.314,
     2006.834],
    [208370000.0, -67482000.0, 8567600.0, -566827.83, 33657.8, -9224.2655,
     2012.367],
    [0.0, 0.0, -4167600.0, 250118.1085, 5411.7566, -6247.9118, 2011.9996],
]

T10_COEF = [0.0, 0.0, -3.0, 2.0, 12.0, -9.0, -1.0, -12.0]
T20_COEF = [0.0, 0.0, -3.0, -37.5, -6.0, -26.0, -19.0, -44.0]


def vek_steel_omega(c, j):
    """Carbon mole fraction and carbon-carbon interaction energy.

    c: 1-based list, entries 1..8 in the order C, Si, Mn, Ni, Mo, Cr, V, Fe;
    weight percent (entry 8 filled here) unless j == 1, when it holds moles.
    Converted in place to mole fractions.  Returns (wdiff J/mol, xbar cut to
    four decimals, t10, t20).  An unalloyed steel gets wdiff = 8054.0."""
    if j != 1:
        total = 0.0
        for iu in range(1, 8):
            total = total + c[iu]
        c[8] = (100 - total) / 55.84
        for iu in range(1, 8):
            c[iu] = c[iu] / ATOMIC_MASS[iu]
    b1 = 0.0
    for iu in range(1, 9):
        b1 = b1 + c[iu]
    y = [0.0] * 9
    for iu in range(2, 8):
        y[iu] = c[iu] / c[8]
    for iu in range(1, 9):
        c[iu] = c[iu] / b1
    xbar = float(math.trunc(c[1] * 10000)) / 10000
    t10 = 0.0
    t20 = 0.0
    for iu in range(2, 8):
        t10 = t10 + T10_COEF[iu] * y[iu]
        t20 = t20 + T20_COEF[iu] * y[iu]
    p = [0.0] * 9
    for iu in range(2, 8):
        x = c[iu]
        acc = OMEGA_POLY[iu][0]
        for coef in OMEGA_POLY[iu][1:]:
            acc = acc * x + coef
        p[iu] = acc
    b2 = 0.0
    b3 = 0.0
    for iu in range(2, 8):
        b3 = b3 + p[iu] * y[iu]
        b2 = b2 + y[iu]
    if b2 != 0:
        wdiff = (b3 / b2) * 4.187
    else:
        wdiff = 8054.0
    return wdiff, xbar, t10, t20


# ---------------------------------------------------------------------------
# Carbon diffusivity in austenite
# ---------------------------------------------------------------------------

def vek_steel_cg(xbar, tempk, wdiff, r):
    """ln of the carbon activity in austenite (quasi-chemical model).

    Held at ln(1e-10) for a carbon mole fraction at or below 1e-10."""
    aj = 1 - c_exp(-wdiff / (r * tempk))
    if xbar <= 1e-10:
        return c_log(1e-10)
    dg = c_sqrt(1 - 2 * (1 + 2 * aj) * xbar + (1 + 8 * aj) * (xbar * xbar))
    eg = (5 * c_log((1 - 2 * xbar) / xbar) + 6 * wdiff / (r * tempk) +
          (38575.0 - 13.48 * tempk) / (r * tempk))
    return eg + 6 * c_log(((dg + 3 * xbar) - 1) / ((dg - 3 * xbar) + 1))


def vek_steel_dcg(xbar, tempk, wdiff, r):
    """Derivative of vek_steel_cg with respect to the carbon mole fraction.

    At or below 1e-10 the last step uses 1e-10 for the mole fraction; the
    caller's value is not changed."""
    aj = 1 - c_exp(-wdiff / (r * tempk))
    dg = c_sqrt(1 - 2 * (1 + 2 * aj) * xbar + (1 + 8 * aj) * (xbar * xbar))
    ddg = (0.5 / dg) * (-2 - 4 * aj + 2 * xbar + 16 * aj * xbar)
    x = 1e-10 if xbar <= 1e-10 else xbar
    return (-(10 / (1 - 2 * x) + 5 / x) +
            6 * ((ddg + 3) / ((dg - 1) + 3 * x) - (ddg - 3) / ((dg + 1) - 3 * x)))


def vek_steel_diffus(xbar, tempk, wdiff, r, boltz, hh):
    """Diffusivity of carbon in austenite, cm^2/s (returns diffcm).

    Frequency term times the thermodynamic factor for a coordination number
    of 12; comes out negative, without notice, for a carbon-free steel."""
    iz = 12
    a5 = 1.0
    half = iz // 2
    dash = ((boltz * tempk) / hh) * c_exp(-21230.0 / tempk) * c_exp(-31.84)
    theta = xbar / (a5 - xbar)
    activ = c_exp(vek_steel_cg(xbar, tempk, wdiff, r))
    dactiv = vek_steel_dcg(xbar, tempk, wdiff, r) * activ / \
        ((a5 + theta) * (a5 + theta))
    sigma = a5 - c_exp(-wdiff / (r * tempk))
    psi = (activ * (a5 + iz * (a5 + theta) /
                    (a5 - (a5 + half) * theta +
                     half * (a5 + half) * (a5 - sigma) * (theta * theta))) +
           (a5 + theta) * dactiv)
    return dash * psi


# ---------------------------------------------------------------------------
# Driving-force network
# ---------------------------------------------------------------------------

class EvgvolMemory:
    """The loaded network and the normalised composition, kept for the run."""

    def __init__(self):
        self.hu = 0
        self.vars = 0
        self.weights = [[0.0] * 21 for _ in range(21)]
        self.bias = [0.0] * 21
        self.huweights = [0.0] * 21
        self.hubias = 0.0
        self.minmax = [[0.0] * 22 for _ in range(3)]
        self.xnn = [0.0] * 21
        self.temp = 0.0          # iron content, weight percent
        self.sumvars = 0.0
        self.sumhu = 0.0
        self.weiname = ''
        self.fminmax = ''
        self.ctrl = 0            # 13 once both files have been read


EVGVOL = EvgvolMemory()

RHO = 7800.0                     # density of steel, kg/m^3


def evgvol(tempk, comp):
    """Driving force for austenite formation per unit volume, J/m^3.

    A network of 8 inputs (Fe, C, Si, Mn, Cr, Ni, Mo as weight fractions and
    the temperature in K), 13 tanh hidden units and one linear output in
    J/kg, loaded from "weightfile" and "minmaxfile" on the first call.  If
    "weightfile" ends early the user is told, nothing counts as loaded (the
    next call tries again) and 0.0 is returned: no estimate of the driving
    force."""
    m = EVGVOL
    if m.ctrl != 13:
        m.hu = 13
        m.vars = 8
        m.weiname = 'weightfile'.ljust(12)
        m.fminmax = 'minmaxfile'.ljust(12)
        weights = FreeFormReader(run_path('weightfile'), 'weightfile')
        try:
            for i in range(1, m.hu + 1):
                (m.bias[i],) = weights.read(1)
                for j in range(1, m.vars + 1):
                    (m.weights[i][j],) = weights.read(1)
            (m.hubias,) = weights.read(1)
            for i in range(1, m.hu + 1):
                (m.huweights[i],) = weights.read(1)
        except EndOfData:
            console_line('READ has arrived to the end of file ' + m.weiname +
                         ' please add some carriage feeds to the end of that '
                         'file')
            return 0.0
        ranges = FreeFormReader(run_path('minmaxfile'), 'minmaxfile')
        for k in range(1, 10):
            m.minmax[1][k], m.minmax[2][k] = ranges.read(2)
            m.minmax[2][k] = m.minmax[2][k] - m.minmax[1][k]
        m.temp = 100.0
        for k in range(1, 7):
            m.temp = m.temp - comp[k]
        m.xnn[1] = (m.temp / 100.0 - m.minmax[1][1]) / m.minmax[2][1] - 0.5
        for j in range(2, 8):
            m.xnn[j] = (comp[j - 1] / 100.0 - m.minmax[1][j]) / \
                m.minmax[2][j] - 0.5
        m.ctrl = 13
    m.xnn[8] = (tempk - m.minmax[1][8]) / m.minmax[2][8] - 0.5
    m.sumhu = 0.0
    for i in range(1, m.hu + 1):
        m.sumvars = 0.0
        for j in range(1, m.vars + 1):
            m.sumvars = m.sumvars + m.weights[i][j] * m.xnn[j]
        m.sumhu = m.sumhu + m.huweights[i] * math.tanh(m.sumvars + m.bias[i])
    m.sumhu = m.sumhu + m.hubias
    y = (m.sumhu + 0.5) * m.minmax[2][9] + m.minmax[1][9]
    return y * RHO


# ---------------------------------------------------------------------------
# Nucleation rate
# ---------------------------------------------------------------------------

EVALI_R = 8.314          # J/(mol K)
EVALI_K = 1.38e-23       # J/K
EVALI_H = 6.624e-34      # J s
EVALI_GAMMA = 0.025      # austenite interface energy, J/m^2
EVALI_M3MOL = 7.105e-06  # molar volume, m^3/mol
EVALI_PI = 3.141592653
ACTIVATION = to_single(270000.0)   # J/mol, a single-precision constant


def evali(izero, q, tempk, rcol, comp):
    """Nucleation rate of austenite on the colony boundaries.

    k T / h times the site density izero * 3 / rcol times the Boltzmann
    factor of the barrier per mole (single precision) plus 270 kJ/mol (the
    sum in single precision).  A driving force of exactly zero gives the
    limit of the barrier per mole, 0 (it equals q m3mol gvol / 10)."""
    pi = EVALI_PI
    gamma = EVALI_GAMMA
    gvol = evgvol(tempk, comp)
    if gvol == 0.0:
        gmol = 0.0
    else:
        gasc = (q * pi) * (gamma * gamma * gamma) / (gvol * gvol)
        gmol = to_single((gasc * EVALI_M3MOL) /
                         ((pi * 10.0) *
                          ((gamma / gvol) * (gamma / gvol) * (gamma / gvol))))
    energy = to_single(gmol + ACTIVATION)
    return (((izero * (3.0 / rcol)) * EVALI_K * tempk) / EVALI_H *
            c_exp(-energy / (EVALI_R * tempk)))


# ---------------------------------------------------------------------------
# Phase volume fractions
# ---------------------------------------------------------------------------

class VolfracMemory:
    """Colony geometry, nucleation intensity and transformed fraction."""

    def __init__(self):
        self.rcol = 0.0
        self.n = 0
        self.atot = 0.0
        self.it = 0.0
        self.vtrf = 0.0


VOLFRAC = VolfracMemory()

VOLFRAC_PI = 3.1415926535898


def lamella_radius(j, leut, rcol):
    """Radius of the lamella disc j x leut from the colony centre, m.

    The cosine is limited to -1..1 so that a lamella touching the colony
    surface has radius 0 instead of a NaN."""
    s = j * leut / rcol
    if s > 1.0:
        s = 1.0
    elif s < -1.0:
        s = -1.0
    return rcol * math.sin(math.acos(s))


def covered_area(rj, rint3):
    """Area of a disc of radius rj within rint3 of a point on its rim, m^2."""
    pi = VOLFRAC_PI
    if rint3 >= 2 * rj:
        return pi * (rj * rj)
    theta2 = 2 * math.acos(rint3 / (2 * rj))
    theta1 = 2 * (pi - theta2)
    return 0.5 * ((rj * rj) * (theta1 - math.sin(theta1)) +
                  (rint3 * rint3) * (theta2 - math.sin(theta2)))


def volfrac(comp, lalpha, lhypo, leut, lpearl, lcol, rint1, rint2, rint3,
            vaus, vper, vffr, ctrl, izero, q, tempk):
    """Phase volume fractions from the fronts.

    ctrl 0 sets up the colony geometry and changes nothing else; any other
    value updates the transformed fraction of the pearlite (JMAK over one
    colony) and the fractions.  Returns (rint3, vaus, vper, vffr); rint3 is
    set to lcol once the pearlite counts as fully transformed."""
    m = VOLFRAC
    pi = VOLFRAC_PI
    vtrfe = 0.0
    atrf = 0.0
    if ctrl == 0:
        m.rcol = lcol / 2.0
        m.atot = 0.0
        m.vtrf = 0.0
        m.n = math.trunc(m.rcol / leut)
        for i in range(-m.n, m.n + 1):
            rj = lamella_radius(i, leut, m.rcol)
            m.atot = m.atot + pi * (rj * rj)
        return rint3, vaus, vper, vffr

    if rint1 > 1e-08 and rint3 < 1.1e-08:
        # growth inside the pearlite lamellae
        rate = evali(izero, q, tempk, m.rcol, comp)
        if rate > m.it:
            m.it = rate
        ratio = rint1 / lcol
        vtrfe = m.it * (ratio * ratio * ratio)
        new = 1 - math.exp(-vtrfe)
        if new > m.vtrf:
            m.vtrf = new

    if rint3 > 1.1e-08:
        # growth across the colony: lamella discs covered from their rims
        rate = evali(izero, q, tempk, m.rcol, comp)
        if rate > m.it:
            m.it = rate
        for j in range(-m.n, m.n + 1):
            rj = lamella_radius(j, leut, m.rcol)
            atrf = covered_area(rj, rint3)
            vtrfe = vtrfe + m.it * atrf / (m.atot * (2 * m.n + 1))
        new = 1 - math.exp(-vtrfe)
        if new > m.vtrf:
            m.vtrf = new
        if m.vtrf >= 0.99:
            m.vtrf = 1.0
            rint3 = lcol

    vper = lpearl * (1 - m.vtrf) / lhypo
    vffr = (lalpha - rint2) / lhypo
    vaus = (lpearl * m.vtrf + rint2) / lhypo
    vtot = abs((vper + vffr + vaus) - 1)
    if vtot > 0.001:
        console_line('Error in total volume fractions ' +
                     free_number(vtot + 1.0))
    return rint3, vaus, vper, vffr


# ---------------------------------------------------------------------------
# Model state
# ---------------------------------------------------------------------------

class ModelState:
    """The one record of the run: constants, schedule position, steel data,
    alloy parameters, fronts, velocities, carbon contents and fractions."""

    def __init__(self):
        # constants
        self.r = 8.314               # J/(mol K)
        self.boltz = 1.38e-23        # J/K
        self.hh = 6.624e-34          # J s
        self.zerokelvin = 273.0      # K
        self.tfactor = 0             # sub-steps per processed interval
        self.caus = 0.0              # carbon of austenite growing into ferrite
        self.j = 0                   # vek_steel_omega: c in weight percent
        # modes
        self.iniout = 0
        self.ctrl = 0
        # schedule position
        self.time = 0.0
        self.temp = 0.0
        self.nexttime = 0.0
        self.nexttemp = 0.0
        self.inctime = 0.0
        self.inctemp = 0.0
        self.tempk = 0.0
        self.i = 0
        self.extratime = 0.0
        self.tstart = 0.0            # degC at which the processed part starts
        # steel data
        self.comp = [0.0] * 9
        self.lalpha = 0.0
        self.lhypo = 0.0
        self.leut = 0.0
        self.lpearl = 0.0
        self.lcol = 0.0
        self.ae1 = 0.0
        self.izero = 0.0
        self.q = 0.0
        # alloy parameters
        self.c = [0.0] * 11
        self.xbar = 0.0
        self.wdiff = 0.0
        self.t10 = 0.0
        self.t20 = 0.0
        # fronts and velocities
        self.rint1 = 0.0
        self.rint2 = 0.0
        self.rint3 = 0.0
        self.bigr = 0.0
        self.vint = 0.0
        self.vave = 0.0              # always a binary32 value
        self.diffcm = 0.0
        self.diffm = 0.0
        self.causcem = 0.0
        self.causfer = 0.0
        self.cferinf = 0.0
        self.eqvaus = 0.0
        # fractions
        self.vaus = 0.0
        self.vper = 0.0
        self.vffr = 0.0
        self.vpfr = 0.0
        self.vpcm = 0.0
        # the open schedule file
        self.schedule = None


# ---------------------------------------------------------------------------
# Driver: common steps
# ---------------------------------------------------------------------------

def call_volfrac(st, tempk):
    st.rint3, st.vaus, st.vper, st.vffr = volfrac(
        st.comp, st.lalpha, st.lhypo, st.leut, st.lpearl, st.lcol,
        st.rint1, st.rint2, st.rint3, st.vaus, st.vper, st.vffr, st.ctrl,
        st.izero, st.q, tempk)


def write_row(st):
    outdat2(4, st.time, st.temp, st.vaus, st.vper, st.vffr, st.vpfr,
            st.vpcm, st.iniout)


def read_point(st):
    """Next schedule point; True when it is the terminating one."""
    st.nexttime, st.nexttemp = st.schedule.read(2)
    return st.nexttime < 0


def advance(st):
    """Move to the next schedule point; True at the end of the schedule."""
    st.time = st.nexttime
    st.temp = st.nexttemp
    return read_point(st)


def record_without_growth(st):
    call_volfrac(st, st.temp + st.zerokelvin)
    write_row(st)
    return advance(st)


def finish_interval(st):
    write_row(st)
    return advance(st)


def clip(st, absolute_time=False):
    """Part of the interval (temp, time) -> (nexttemp, nexttime) above ae1.

    Sets inctemp, inctime and tstart for it; returns the case: 'A' rising
    through ae1, 'B' falling through it, 'C' wholly above, 'D' not above.
    absolute_time takes the duration of case C as |nexttime - time|."""
    temp, nexttemp, ae1 = st.temp, st.nexttemp, st.ae1
    if temp <= ae1 and nexttemp <= ae1:
        return 'D'
    if temp <= ae1 < nexttemp:
        st.inctemp = nexttemp - ae1
        st.inctime = ((nexttemp - ae1) / (nexttemp - temp)) * \
            (st.nexttime - st.time)
        st.tstart = ae1
        return 'A'
    if nexttemp < ae1 < temp:
        st.inctemp = ae1 - temp
        st.inctime = ((ae1 - temp) / (nexttemp - temp)) * \
            (st.nexttime - st.time)
        st.tstart = temp
        return 'B'
    st.inctemp = nexttemp - temp
    if absolute_time:
        st.inctime = abs(st.nexttime - st.time)
    else:
        st.inctime = st.nexttime - st.time
    st.tstart = temp
    return 'C'


def substep_temperature(st):
    return (st.tstart + st.i * st.inctemp) + st.zerokelvin


def carbon_and_diffusivity(st):
    """Interface carbon contents and the diffusivity (m^2/s) at tempk."""
    st.causcem, st.causfer, st.cferinf = getcomp(st.tempk)
    st.diffcm = vek_steel_diffus(st.xbar, st.tempk, st.wdiff, st.r,
                                 st.boltz, st.hh)
    st.diffm = st.diffcm / 10000.0


def carbon_ratio(st, carbon):
    """|(carbon - causfer) / (causfer - cferinf)|: the driving carbon
    difference over the one that the ferrite side has to take up."""
    return abs((carbon - st.causfer) / (st.causfer - st.cferinf))


# ---------------------------------------------------------------------------
# Driver: phases
# ---------------------------------------------------------------------------

def heating_phase(st):
    while True:
        if st.nexttime < 0:
            return 'end'
        if st.nexttemp > st.ae1:
            return 'first'
        if record_without_growth(st):
            return 'end'


def first_stage(st):
    """Austenite grows within the pearlite lamellae, rint1 up to leut."""
    console_line('...The austenitisation of pearlite begins...')
    st.bigr = st.leut
    st.rint1 = 1.0e-08
    while True:
        if clip(st) == 'D':
            return 'heating'
        if st.rint1 >= st.bigr:
            return 'second'
        st.inctime = st.inctime / float(st.tfactor)
        st.inctemp = st.inctemp / float(st.tfactor)
        for i in range(1, st.tfactor + 1):
            st.i = i
            st.tempk = substep_temperature(st)
            carbon_and_diffusivity(st)
            st.vint = (st.diffm / st.rint1) * carbon_ratio(st, st.causcem)
            st.rint1 = st.rint1 + st.vint * st.inctime
            call_volfrac(st, st.tempk)
        if st.rint1 >= st.bigr:
            st.extratime = abs((st.rint1 - st.vint * st.inctime - st.bigr) /
                               st.vint)
            st.rint1 = st.bigr
        if finish_interval(st):
            return 'end'


def second_stage(st):
    """Austenite spreads across the pearlite colonies, rint3 up to lcol."""
    console_line('...Steady growth of austenite in pearlite colonies...')
    st.bigr = st.lcol
    st.rint3 = st.rint1
    while True:
        if clip(st) == 'D':
            # wait below ae1 until the schedule rises above it again
            while True:
                if st.nexttime < 0:
                    return 'end'
                if st.nexttemp > st.ae1:
                    return 'second'
                if record_without_growth(st):
                    return 'end'
        if st.vper < 1.0e-04:
            return 'third'
        st.inctime = st.inctime / float(st.tfactor)
        st.inctemp = st.inctemp / float(st.tfactor)
        for i in range(1, st.tfactor + 1):
            st.i = i
            st.tempk = substep_temperature(st)
            st.eqvaus = evaleqvaus(st.comp, st.temp, st.ae1)
            if st.vaus >= st.eqvaus:
                st.vave = 0.0
            else:
                # rint1 holds the lamellar spacing here: the colony front
                # moves at a speed set by the spacing, not by its own extent
                carbon_and_diffusivity(st)
                st.vave = to_single((st.diffm / st.rint1) *
                                    (c_log(st.rint1) - c_log(1.0e-08)) *
                                    carbon_ratio(st, st.causcem))
            st.rint3 = st.rint3 + st.vave * st.inctime
            call_volfrac(st, st.tempk)
        if st.rint3 >= st.bigr:
            if st.vave >= 1.0e-08:
                st.extratime = abs((st.rint3 - st.vave * st.inctime -
                                    st.bigr) / st.vave)
                st.rint3 = st.bigr
            else:
                st.extratime = 0.0
        if finish_interval(st):
            return 'end'


def third_stage(st):
    """Austenite consumes the ferrite, rint2 up to lalpha.

    The interval at whose head the stage is entered keeps the processed part
    that the colony stage has already worked out for it."""
    console_line('... Austenitisation of ferrite ...')
    st.bigr = st.lalpha
    st.rint2 = 1.0e-08
    first_interval = True
    while True:
        if not first_interval:
            if clip(st, absolute_time=True) == 'D':
                if record_without_growth(st):
                    return 'end'
                continue
        first_interval = False
        if st.rint2 >= st.bigr:
            return 'completed'
        st.inctime = st.inctime + st.extratime
        st.inctime = st.inctime / float(st.tfactor)
        st.inctemp = st.inctemp / float(st.tfactor)
        st.extratime = 0.0
        for i in range(1, st.tfactor + 1):
            st.i = i
            st.tempk = substep_temperature(st)
            st.eqvaus = evaleqvaus(st.comp, st.temp, st.ae1)
            if st.vaus >= st.eqvaus:
                st.vint = 0.0
            else:
                carbon_and_diffusivity(st)
                st.vint = (st.diffm / st.rint2) * carbon_ratio(st, st.caus)
            st.rint2 = st.rint2 + st.vint * st.inctime
            call_volfrac(st, st.tempk)
        if st.rint2 >= st.bigr:
            st.rint2 = st.bigr
            call_volfrac(st, st.temp + st.zerokelvin)
        if finish_interval(st):
            return 'end'


def completed_phase(st):
    console_line('Austenitisation of ferrite completed')
    while True:
        if st.nexttime < 0:
            return 'end'
        if record_without_growth(st):
            return 'end'


PHASES = {
    'heating': heating_phase,
    'first': first_stage,
    'second': second_stage,
    'third': third_stage,
    'completed': completed_phase,
}


def end_of_run(st):
    console_line('End of Time - Temperature data')
    call_volfrac(st, st.temp + st.zerokelvin)
    write_row(st)
    console_line('.......Final Vaus=  ' + free_number(st.vaus))
    st.iniout = 2
    outdat2(4, st.time, st.temp, st.vaus, st.vper, st.vffr, st.vpfr,
            st.vpcm, st.iniout)
    st.schedule = None


def morvane(directory):
    """One whole run in `directory`."""
    global RUN_DIR, OUTDAT2, EVGVOL, VOLFRAC
    RUN_DIR = directory
    OUTDAT2 = Outdat2Memory()
    EVGVOL = EvgvolMemory()
    VOLFRAC = VolfracMemory()

    st = ModelState()
    st.iniout = 0
    st.ctrl = 0
    st.time = 0.0
    st.temp = -st.zerokelvin
    st.rint1 = st.rint2 = st.rint3 = 0.0
    st.tfactor = 1000
    st.extratime = 0.0
    st.caus = 0.0361
    st.j = 0

    console_line(' ...and opens output file ...')
    (st.comp, st.lalpha, st.lhypo, st.leut, st.lpearl, st.lcol, st.ae1,
     st.izero, st.q) = getdat(1)
    st.vaus = 0.0
    st.vper = st.lpearl / st.lhypo
    st.vffr = st.lalpha / st.lhypo
    st.vpfr = 0.0
    st.vpcm = 0.0
    for k in range(1, 9):
        st.c[k] = st.comp[k]
    st.c[4] = st.comp[5]
    st.c[5] = st.comp[6]
    st.c[6] = st.comp[4]

    console_line('...Opening files ...')
    outdat2(4, st.time, st.temp, st.vaus, st.vper, st.vffr, st.vpfr,
            st.vpcm, st.iniout)
    st.iniout = 1
    call_volfrac(st, st.temp + st.zerokelvin)
    st.ctrl = 1
    console_line('... Heating to reaction temperature  ...')
    st.schedule = FreeFormReader(run_path('temperature'), 'temperature')
    st.wdiff, st.xbar, st.t10, st.t20 = vek_steel_omega(st.c, st.j)
    read_point(st)

    phase = 'heating'
    while phase != 'end':
        phase = PHASES[phase](st)
    end_of_run(st)
    return st


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: morvane_reference.py DIR\n')
        return 2
    try:
        morvane(argv[1])
    except IoError as e:
        sys.stdout.flush()
        sys.stderr.write('morvane_reference: error: %s\n' % e)
        return 1
    finally:
        if OUTDAT2.file is not None:
            OUTDAT2.file.close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
