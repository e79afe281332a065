#pragma once
// Numbers as text: the one place where the programs, their files, the Python
// module and the tools turn a number into characters. Nothing here reads or
// writes a file; the file formats choose the widths and call these.
//
// Full precision, the shortest text that reads back to the same double:
//   free_number(v)         a number on a console line or in a message: 0.013,
//                          1e-10, 1.0 (always a point or an exponent, so that
//                          it reads as a real number); NaN, Inf, -Inf.
//   csv_number(v)          a number in a CSV or JSON field: the same digits
//                          without the ".0" of a whole number ("1", "1250.5",
//                          "1e-10"); nan, inf, -inf.
//
// Rounded for a reader, as printf writes them (correctly rounded from the
// binary value, ties to even; non-finite values as nan, -nan, inf, -inf):
//   significant(v, n)      n significant digits (n >= 1), fixed or exponent form
//                          whichever printf's %g takes, no trailing zeros:
//                          725.075 at 4 digits is 725.1, 1e-7 is 1e-07.
//   fixed_number(v, d)     d decimals (d >= 0), as many digits before the point
//                          as the value needs: 12.50, -0.0, 1000.
//   clock_text(s)          a duration in whole seconds as h:mm:ss (hours grow
//                          as they need; negative durations count as zero).
//
// Fixed-width fields (the numbers of "inputfile3" and "outputfile2"):
//   fixed_field(v, w, d)   v rounded to d decimals, always with a point ("2."
//                          when d is 0), right-justified in w characters; a
//                          zero before the point when there is room for it
//                          ("0.350"), none when there is not ("-.0001" in 6).
//   exponent_field(v)      the 9-character form .ddddE+xx: four mantissa digits
//                          with the first one not zero, the exponent raised when
//                          the mantissa rounds up to 1 (.1000), zero as
//                          .0000E+00.
// A value whose text does not fit its field is written as asterisks filling the
// field: every negative value and every exponent beyond two digits in the
// exponent form. A non-finite value is written as NaN, Inf or -Inf right-justified
// when the field has room for that word, and as asterisks when it has not; no
// reader of ours accepts either text back.

#include <cstddef>
#include <string>

namespace austenite {

std::string free_number(double value);
std::string csv_number(double value);
// csv_number's text appended to `out`, without a string of its own.
void append_csv_number(std::string& out, double value);

std::string significant(double value, int digits);
std::string fixed_number(double value, int decimals);
std::string clock_text(double seconds);

std::string fixed_field(double value, int width, int decimals);
// fixed_field's text appended to `out`, without a string of its own.
void append_fixed_field(std::string& out, double value, int width, int decimals);
// fixed_field's text written at `out`, which has room for `width` characters
// (the field is never wider); the end of what was written.
char* put_fixed_field(char* out, double value, int width, int decimals);
std::string exponent_field(double value, int width = 9, int digits = 4);

// The columns of the programs' console tables (widths in characters; the texts
// are ASCII). right_aligned: `text` after blanks up to `width`, as it is when
// it is that wide or wider. left_aligned: `text` and blanks up to `width`, and
// one blank after a text that wide or wider, so that the next column stays
// apart.
std::string right_aligned(const std::string& text, std::size_t width);
std::string left_aligned(const std::string& text, std::size_t width);

// True when `field` is a field that overflowed (all asterisks) or holds a
// non-finite value, i.e. text that cannot be read back as the value.
bool field_unreadable(const std::string& field);

}  // namespace austenite
