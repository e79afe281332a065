#pragma once
// Number fields, the one place where numbers become text in both programs and in
// both files ("inputfile3" and "outputfile2").
//
//   fixed_field(v, w, d)   v rounded to d decimals (correctly rounded from the
//                          binary value, ties to even), always with a point
//                          ("2." when d is 0), right-justified in w
//                          characters; a zero before the point when there is
//                          room for it ("0.350"), none when there is not
//                          ("-.0001" in 6 characters).
//   exponent_field(v)      the 9-character form .ddddE+xx: four mantissa digits
//                          with the first one not zero, the exponent raised when
//                          the mantissa rounds up to 1 (.1000), zero as
//                          .0000E+00.
//   free_number(v)         a number on a console line: the shortest text that
//                          reads back to the same double, e.g. 0.013, 1e-10, 1.0.
//
// A value whose text does not fit its field is written as asterisks filling the
// field: every negative value and every exponent beyond two digits in the
// exponent form. A non-finite value is written as NaN, Inf or -Inf right-justified
// when the field has room for that word, and as asterisks when it has not; no
// reader of ours accepts either text back.

#include <string>

namespace austenite {

std::string fixed_field(double value, int width, int decimals);
std::string exponent_field(double value, int width = 9, int digits = 4);
std::string free_number(double value);

// True when `field` is a field that overflowed (all asterisks) or holds a
// non-finite value, i.e. text that cannot be read back as the value.
bool field_unreadable(const std::string& field);

}  // namespace austenite
