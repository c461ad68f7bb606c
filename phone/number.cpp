/*
 * Reads telephone texts through libphonenumber. parse() trims the Windows-1252 text, turns it into
 * UTF-8 and parses it in a region. numberKey() and dialTarget() format a parsed number as E.164,
 * and readable() uses national or international grouping. Each falls back to the text itself or
 * its digits when parsing fails. regionForLand() gives the region these calls read in, defaulting
 * to Germany.
 */
#include "phone/number.h"

#include "phone/text.h"
#include "table/cp1252.h"

#include <phonenumbers/phonenumberutil.h>

#include <map>
#include <set>

namespace phone {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library's shared instance; every call in this file goes through it.
PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

// Country names as people write them in LAND, upper case Windows-1252
// (\xD6 is Ö, \xC4 Ä, \xDC Ü), with the region they name. Two-letter
// region codes need no entry: the library knows them.
const std::map<std::string, std::string, std::less<>>& countryNames()
{
    // Built once, on first use. It is searched with the trimmed, upper-cased LAND text, so every
    // key here must be upper case.
    static const std::map<std::string, std::string, std::less<>> names{
        {"DEUTSCHLAND", "DE"},
        {"D", "DE"},
        {"BRD", "DE"},
        {"GERMANY", "DE"},
        {"BUNDESREPUBLIK DEUTSCHLAND", "DE"},
        {"\xD6STERREICH", "AT"},
        {"OESTERREICH", "AT"},
        {"OSTERREICH", "AT"},
        {"A", "AT"},
        {"AUSTRIA", "AT"},
        {"SCHWEIZ", "CH"},
        {"SWITZERLAND", "CH"},
        {"SUISSE", "CH"},
        {"LIECHTENSTEIN", "LI"},
        {"FL", "LI"},
        {"FRANKREICH", "FR"},
        {"F", "FR"},
        {"FRANCE", "FR"},
        {"ITALIEN", "IT"},
        {"I", "IT"},
        {"ITALY", "IT"},
        {"ITALIA", "IT"},
        {"NIEDERLANDE", "NL"},
        {"HOLLAND", "NL"},
        {"BELGIEN", "BE"},
        {"B", "BE"},
        {"LUXEMBURG", "LU"},
        {"L", "LU"},
        {"D\xC4NEMARK", "DK"},
        {"DAENEMARK", "DK"},
        {"POLEN", "PL"},
        {"TSCHECHIEN", "CZ"},
        {"TSCHECHISCHE REPUBLIK", "CZ"},
        {"SPANIEN", "ES"},
        {"E", "ES"},
        {"PORTUGAL", "PT"},
        {"P", "PT"},
        {"GROSSBRITANNIEN", "GB"},
        {"GRO\xDF"
         "BRITANNIEN",
         "GB"},
        {"ENGLAND", "GB"},
        {"UK", "GB"},
        {"VEREINIGTES K\xD6NIGREICH", "GB"},
        {"USA", "US"},
        {"VEREINIGTE STAATEN", "US"},
        {"SCHWEDEN", "SE"},
        {"S", "SE"},
        {"NORWEGEN", "NO"},
        {"N", "NO"},
        {"FINNLAND", "FI"},
        {"FIN", "FI"},
        {"UNGARN", "HU"},
        {"H", "HU"},
        {"GRIECHENLAND", "GR"},
        {"T\xDCRKEI", "TR"},
        {"TUERKEI", "TR"},
        {"KANADA", "CA"},
        {"IRLAND", "IE"},
        {"SLOWAKEI", "SK"},
        {"SLOWENIEN", "SI"},
        {"KROATIEN", "HR"},
    };
    return names;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True only when the library reports no parsing error, in which case number is filled in.
bool parse(std::string_view text, const std::string& region, PhoneNumber& number)
{
    const std::string utf8 = utf8FromCp1252(trimmed(text));
    return util().Parse(utf8, region, &number) == PhoneNumberUtil::NO_PARSING_ERROR;
}

std::string digitsOf(std::string_view text)
{
    std::string d;
    for (const char c : text)
        if (isDigit(c)) d += c;
    return d;
}

} // namespace

std::string regionForLand(std::string_view land)
{
    // Upper-casing lets "schweiz" and "Schweiz" both find "SCHWEIZ"; a blank LAND means Germany.
    const std::string name = table::cp1252::upper(trimmed(land));
    if (name.empty()) return "DE";
    const auto& names = countryNames();
    if (auto it = names.find(name); it != names.end()) return it->second;
    // Other two-letter texts, such as "NL" or "JP", are taken when the library supports them as a
    // region; the supported set is fetched once. Anything else gives "DE".
    if (name.size() == 2) {
        static const std::set<std::string> known = [] {
            std::set<std::string> regions;
            util().GetSupportedRegions(&regions);
            return regions;
        }();
        if (known.count(name)) return name;
    }
    return "DE";
}

// A parsed number gives E.164 with its "+", an unparsed one only its digits, so keys of the two
// kinds never compare equal.
std::string numberKey(std::string_view text, const std::string& region)
{
    PhoneNumber number;
    if (parse(text, region, number)) {
        std::string e164;
        util().Format(number, PhoneNumberUtil::E164, &e164);
        return e164;
    }
    return digitsOf(text);
}

std::string readable(std::string_view text, const std::string& region)
{
    PhoneNumber number;
    if (!parse(text, region, number) || !util().IsPossibleNumber(number)) return std::string(text);
    std::string out;
    // Home means the number's country code is the region's own, for example +49 with "DE", and
    // then the national form is used.
    const bool home = number.country_code() == util().GetCountryCodeForRegion(region);
    util().Format(number, home ? PhoneNumberUtil::NATIONAL : PhoneNumberUtil::INTERNATIONAL, &out);
    return out;
}

std::string dialTarget(std::string_view text, const std::string& region)
{
    PhoneNumber number;
    if (parse(text, region, number)) {
        std::string e164;
        util().Format(number, PhoneNumberUtil::E164, &e164);
        return e164;
    }
    const std::string_view t = trimmed(text);
    const std::string digits = digitsOf(t);
    // For text the library rejects, a leading "+" (after trimming) is kept only when there are
    // digits: "+12 34" gives "+1234", "abc" gives "".
    return !digits.empty() && !t.empty() && t.front() == '+' ? "+" + digits : digits;
}

} // namespace phone
