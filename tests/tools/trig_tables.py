#!/usr/bin/env python3
"""Prints the constant tables of plugin/scene/trig.cc from 300-bit arithmetic (mpmath).

Run it, pass its output through clang-format and paste it between the marked lines of
plugin/scene/trig.cc when a table's layout changes; the values themselves never need regenerating.
"""
from mpmath import mp, mpf, asin, cos, floor, ldexp, pi, sin, sqrt, frexp

mp.prec = 300


def nearest(v):
    """v rounded to the nearest double."""
    return float(v)


def split(v):
    """v as a pair of doubles hi + lo, hi the nearest double."""
    hi = nearest(v)
    return hi, nearest(v - mpf(hi))


def truncated(v, bits):
    """v cut to its leading `bits` significant bits (toward zero)."""
    mantissa, exponent = frexp(v)
    return ldexp(floor(ldexp(mantissa, bits)), exponent - bits)


def literal(x):
    return x.hex() if x != 0 else "0.0"


def row(values):
    return "    {" + ", ".join(literal(v) for v in values) + "},"


half_pi = pi / 2
rest = half_pi
parts = []
for bits in (33, 33, 33):
    part = truncated(rest, bits)
    parts.append(float(part))
    rest -= part
parts.append(nearest(rest))
print("// pi/2 in four parts, the first three of 33 bits each")
for n, p in enumerate(parts, 1):
    print(f"constexpr double kHalfPi{n} = {literal(p)};")
hi, lo = split(half_pi)
print(f"constexpr double kHalfPiHigh = {literal(hi)};")
print(f"constexpr double kHalfPiLow = {literal(lo)};")
print(f"constexpr double kTwoOverPi = {literal(nearest(2 / pi))};")

print("\n// sin(i/64) and cos(i/64) each as high + low, to about 106 bits: sin high, sin low, cos high,")
print("// cos low.")
print("constexpr double kSineCosine[][4] = {")
for i in range(53):
    a = mpf(i) / 64
    print(row(split(sin(a)) + split(cos(a))))
print("};")

ASIN_TERMS = 11  # A0 .. A10


def asin_taylor(a):
    """The Taylor coefficients of asin about a, from those of its derivative."""
    b = [1 / sqrt(1 - a * a)]
    for n in range(ASIN_TERMS - 2):
        prev = b[n - 1] if n >= 1 else mpf(0)
        b.append(((2 * n + 1) * a * b[n] + n * prev) / ((1 - a * a) * (n + 1)))
    return [asin(a)] + [b[n] / (n + 1) for n in range(ASIN_TERMS - 1)]


print("\n// asin about i/64: A0 and A1 in two parts, then A2 .. A10")
print("constexpr ArcSineTerms kArcSine[] = {")
for i in range(33):
    A = asin_taylor(mpf(i) / 64)
    print(row(split(A[0]) + split(A[1]) + tuple(nearest(c) for c in A[2:])))
print("};")
