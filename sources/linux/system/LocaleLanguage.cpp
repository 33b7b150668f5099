// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/system/LocaleLanguage.h"

#include <cstdlib>

namespace sys {

namespace {

// One row of the table: a locale prefix, with or without a country, and the 16-bit identifier it
// maps to.
struct Language {
    std::string_view locale;  // language, or language_COUNTRY
    std::uint16_t id;
};

// Exact language_COUNTRY pairs first; bare languages give the main country's id.
constexpr Language kLanguages[] = {
    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001}, {"ar_DZ", 0x1401},
    {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_AE", 0x3801}, {"ar", 0x0401},
    {"bg_BG", 0x0402}, {"bg", 0x0402},
    {"ca_ES", 0x0403}, {"ca", 0x0403},
    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
    {"zh", 0x0804},
    {"cs_CZ", 0x0405}, {"cs", 0x0405},
    {"da_DK", 0x0406}, {"da", 0x0406},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407},
    {"de_BE", 0x0407}, {"de", 0x0407},
    {"el_GR", 0x0408}, {"el", 0x0408},
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2C09},
    {"en_ZW", 0x3009}, {"en_PH", 0x3409}, {"en_IN", 0x4009}, {"en_MY", 0x4409}, {"en_SG", 0x4809},
    {"en", 0x0409},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A},
    {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A},
    {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A}, {"es_BO", 0x400A},
    {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A},
    {"es", 0x0C0A},
    {"fi_FI", 0x040B}, {"fi", 0x040B},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr_MC", 0x180C}, {"fr", 0x040C},
    {"he_IL", 0x040D}, {"he", 0x040D},
    {"hu_HU", 0x040E}, {"hu", 0x040E},
    {"is_IS", 0x040F}, {"is", 0x040F},
    {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"it", 0x0410},
    {"ja_JP", 0x0411}, {"ja", 0x0411},
    {"ko_KR", 0x0412}, {"ko", 0x0412},
    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"nl", 0x0413},
    {"nb_NO", 0x0414}, {"no_NO", 0x0414}, {"nn_NO", 0x0814}, {"nb", 0x0414}, {"no", 0x0414}, {"nn", 0x0814},
    {"pl_PL", 0x0415}, {"pl", 0x0415},
    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"pt", 0x0816},
    {"rm_CH", 0x0417}, {"rm", 0x0417},
    {"ro_RO", 0x0418}, {"ro", 0x0418},
    {"ru_RU", 0x0419}, {"ru", 0x0419},
    {"hr_HR", 0x041A}, {"hr", 0x041A},
    {"sk_SK", 0x041B}, {"sk", 0x041B},
    {"sq_AL", 0x041C}, {"sq", 0x041C},
    {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"sv", 0x041D},
    {"th_TH", 0x041E}, {"th", 0x041E},
    {"tr_TR", 0x041F}, {"tr", 0x041F},
    {"ur_PK", 0x0420}, {"ur", 0x0420},
    {"id_ID", 0x0421}, {"id", 0x0421},
    {"uk_UA", 0x0422}, {"uk", 0x0422},
    {"be_BY", 0x0423}, {"be", 0x0423},
    {"sl_SI", 0x0424}, {"sl", 0x0424},
    {"et_EE", 0x0425}, {"et", 0x0425},
    {"lv_LV", 0x0426}, {"lv", 0x0426},
    {"lt_LT", 0x0427}, {"lt", 0x0427},
    {"fa_IR", 0x0429}, {"fa", 0x0429},
    {"vi_VN", 0x042A}, {"vi", 0x042A},
    {"hy_AM", 0x042B}, {"hy", 0x042B},
    {"eu_ES", 0x042D}, {"eu", 0x042D},
    {"mk_MK", 0x042F}, {"mk", 0x042F},
    {"af_ZA", 0x0436}, {"af", 0x0436},
    {"ka_GE", 0x0437}, {"ka", 0x0437},
    {"hi_IN", 0x0439}, {"hi", 0x0439},
    {"ms_MY", 0x043E}, {"ms", 0x043E},
    {"kk_KZ", 0x043F}, {"kk", 0x043F},
    {"sw_KE", 0x0441}, {"sw", 0x0441},
    {"bn_IN", 0x0445}, {"bn", 0x0445},
    {"ta_IN", 0x0449}, {"ta", 0x0449},
    {"gl_ES", 0x0456}, {"gl", 0x0456},
    {"cy_GB", 0x0452}, {"cy", 0x0452},
    {"ga_IE", 0x083C}, {"ga", 0x083C},
};

}  // namespace

// Everything from the first '.' or '@' is dropped, so "de_DE.UTF-8@euro" gives name "de_DE" and
// language "de". The first pass matches the whole name, the second only the language, so "de_CH"
// finds its own row while "de_XX" falls back to the bare "de" row. Matching is exact and
// case-sensitive: "DE_de" matches no row.
std::uint16_t LanguageIdOfLocale(std::string_view locale)
{
    // language[_COUNTRY][.charset][@modifier]
    const std::size_t end = locale.find_first_of(".@");
    // With neither character present find_first_of gives npos and substr keeps the whole string.
    const std::string_view name = locale.substr(0, end);
    // A name without '_' is its own language; an empty locale gives an empty name and language,
    // which no row has, so it ends at the default.
    const std::string_view language = name.substr(0, name.find('_'));
    for (const Language& entry : kLanguages) {
        if (name == entry.locale) {
            return entry.id;
        }
    }
    // Second pass, language only: "pt_AO" becomes "pt" and takes that row's identifier.
    for (const Language& entry : kLanguages) {
        if (language == entry.locale) {
            return entry.id;
        }
    }
    // "C", "POSIX", the empty string and any unlisted language all end here.
    return 0x0409;
}

// The view points into the environment itself, so it stays valid only while that variable is not
// set again.
std::string_view UserMessagesLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty is skipped, as the C library does: LC_ALL="" with
        // LANG="fr_FR.UTF-8" gives the LANG value.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    // With none of the three set the view is empty, which LanguageIdOfLocale maps to its default.
    return {};
}

}  // namespace sys
