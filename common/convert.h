#pragma once
// Text to number conversions with the class library's rules and error texts:
// leading blanks, an optional sign, decimal digits or a "$"/"0x" hexadecimal
// number; anything else is a conversion error.

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

std::optional<std::int32_t> tryStrToInt(const QString &text);
std::optional<std::int32_t> tryStrToInt(QStringView text);

// Raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const QString &text);
std::int32_t StrToIntDef(const QString &text, std::int32_t defaultValue);

// Decimal number with the locale's decimal separator, optional exponent.
std::optional<double> tryStrToFloat(const QString &text, const QLocale &locale = QLocale());
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text, const QLocale &locale = QLocale());
