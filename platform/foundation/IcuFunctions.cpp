// The ICU functions the program calls, each forwarding to the library opened on first use
// (foundation/IcuLibrary.h). ICU's headers rename each function with its version
// (ubrk_open is ubrk_open_72): the forwarders are defined, and looked up, as renamed.
//
// Hidden, as the other forwarders: nothing outside the program binds to them.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#pragma GCC visibility push(hidden)
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uregex.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>
#include <unicode/utypes.h>
#include <unicode/uvernum.h>
#pragma GCC visibility pop

#include "foundation/IcuLibrary.h"
#include "foundation/LoadedLibrary.h"

// VS_STR2 turns its argument into a string literal exactly as written, without expanding it first;
// VS_STR is the entry point the code uses.
#define VS_STR2(x) #x
// Going through VS_STR2 makes the preprocessor expand the argument before it is stringized. So
// VS_STR(U_ICU_VERSION_MAJOR_NUM) yields the major version's digits as a literal, which then joins
// the adjacent "libicuuc.so." literal into one file name. Calling VS_STR2 directly would instead
// give the text "U_ICU_VERSION_MAJOR_NUM".
#define VS_STR(x) VS_STR2(x)

namespace fnd {

// The function-local static is initialised once, on the first call, and C++ makes that first
// initialisation thread-safe. The LoadedLibrary is therefore built only when the first forwarder
// needs it, never at start-up. It is given both library file names, each suffixed with the major
// version compiled against. Because the object is made with new and never deleted, it is not
// destroyed at exit, so a forwarder called during shutdown still finds it.
const LoadedLibrary& icuLibrary() {
    // The version compiled against: ICU's ABI is its major version (the names say it too).
    static const auto* lib = new LoadedLibrary("ICU", "foundation",
                                               {"libicuuc.so." VS_STR(U_ICU_VERSION_MAJOR_NUM),
                                                "libicui18n.so." VS_STR(U_ICU_VERSION_MAJOR_NUM)});
    // Every call returns the same object, so all forwarders below share one opened library and one
    // outcome of opening it.
    return *lib;
}

}  // namespace fnd

// VS_ICU fixes the library argument of VS_LOADED_FUNCTION to icuLibrary(), so each entry below
// gives only four things: the return type, the function name, the parameter list and the argument
// list. The name is written unversioned; ICU's headers, included above, turn it into the versioned
// symbol both here and at every call site.
#define VS_ICU(ret, name, params, args) VS_LOADED_FUNCTION(fnd::icuLibrary(), ret, name, params, args)

// Each entry's parameter list must match the declaration in ICU's headers. Its argument list must
// name those same parameters in the same order, because that list is what gets passed on to the
// loaded function. For example, u_charDigitValue declares (UChar32 c) and forwards (c). The
// entries are grouped by area: character properties, UTF-8/UTF-16 string conversion, regular
// expressions, transliteration, break iteration, and charset converters. To call a further ICU
// function, add an entry here in the same form.
VS_ICU(const char*, u_errorName, (UErrorCode code), (code))
VS_ICU(UBool, u_isdigit, (UChar32 c), (c))
VS_ICU(int8_t, u_charType, (UChar32 c), (c))
VS_ICU(int32_t, u_charDigitValue, (UChar32 c), (c))
VS_ICU(UScriptCode, uscript_getScript, (UChar32 c, UErrorCode* err), (c, err))

VS_ICU(UChar*, u_strFromUTF8WithSub,
       (UChar* dest, int32_t destCapacity, int32_t* pDestLength, const char* src, int32_t srcLength, UChar32 subchar,
        int32_t* pNumSubstitutions, UErrorCode* pErrorCode),
       (dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions, pErrorCode))
VS_ICU(char*, u_strToUTF8WithSub,
       (char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength, UChar32 subchar,
        int32_t* pNumSubstitutions, UErrorCode* pErrorCode),
       (dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions, pErrorCode))
VS_ICU(char*, u_strToUTF8,
       (char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength,
        UErrorCode* pErrorCode),
       (dest, destCapacity, pDestLength, src, srcLength, pErrorCode))
VS_ICU(int32_t, u_strFoldCase,
       (UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, uint32_t options,
        UErrorCode* pErrorCode),
       (dest, destCapacity, src, srcLength, options, pErrorCode))
VS_ICU(UChar*, u_strFindFirst, (const UChar* s, int32_t length, const UChar* substring, int32_t subLength),
       (s, length, substring, subLength))

VS_ICU(URegularExpression*, uregex_open,
       (const UChar* pattern, int32_t patternLength, uint32_t flags, UParseError* pe, UErrorCode* status),
       (pattern, patternLength, flags, pe, status))
VS_ICU(URegularExpression*, uregex_clone, (const URegularExpression* regexp, UErrorCode* status), (regexp, status))
VS_ICU(void, uregex_close, (URegularExpression* regexp), (regexp))
VS_ICU(void, uregex_setText, (URegularExpression* regexp, const UChar* text, int32_t textLength, UErrorCode* status),
       (regexp, text, textLength, status))
VS_ICU(UBool, uregex_findNext, (URegularExpression* regexp, UErrorCode* status), (regexp, status))
VS_ICU(int32_t, uregex_start, (URegularExpression* regexp, int32_t groupNum, UErrorCode* status),
       (regexp, groupNum, status))
VS_ICU(int32_t, uregex_end, (URegularExpression* regexp, int32_t groupNum, UErrorCode* status),
       (regexp, groupNum, status))

VS_ICU(UTransliterator*, utrans_openU,
       (const UChar* id, int32_t idLength, UTransDirection dir, const UChar* rules, int32_t rulesLength,
        UParseError* parseError, UErrorCode* pErrorCode),
       (id, idLength, dir, rules, rulesLength, parseError, pErrorCode))
VS_ICU(void, utrans_close, (UTransliterator* trans), (trans))
VS_ICU(void, utrans_transUChars,
       (const UTransliterator* trans, UChar* text, int32_t* textLength, int32_t textCapacity, int32_t start,
        int32_t* limit, UErrorCode* status),
       (trans, text, textLength, textCapacity, start, limit, status))

VS_ICU(UBreakIterator*, ubrk_open,
       (UBreakIteratorType type, const char* locale, const UChar* text, int32_t textLength, UErrorCode* status),
       (type, locale, text, textLength, status))
VS_ICU(void, ubrk_close, (UBreakIterator* bi), (bi))
VS_ICU(int32_t, ubrk_first, (UBreakIterator* bi), (bi))
VS_ICU(int32_t, ubrk_next, (UBreakIterator* bi), (bi))
VS_ICU(int32_t, ubrk_previous, (UBreakIterator* bi), (bi))
VS_ICU(int32_t, ubrk_preceding, (UBreakIterator* bi, int32_t offset), (bi, offset))
VS_ICU(int32_t, ubrk_following, (UBreakIterator* bi, int32_t offset), (bi, offset))

VS_ICU(UConverter*, ucnv_open, (const char* converterName, UErrorCode* err), (converterName, err))
VS_ICU(void, ucnv_close, (UConverter* converter), (converter))
VS_ICU(const char*, ucnv_getName, (const UConverter* converter, UErrorCode* err), (converter, err))
VS_ICU(const char*, ucnv_getStandardName, (const char* name, const char* standard, UErrorCode* pErrorCode),
       (name, standard, pErrorCode))
VS_ICU(void, ucnv_resetToUnicode, (UConverter* converter), (converter))
VS_ICU(void, ucnv_setToUCallBack,
       (UConverter* converter, UConverterToUCallback newAction, const void* newContext,
        UConverterToUCallback* oldAction, const void** oldContext, UErrorCode* err),
       (converter, newAction, newContext, oldAction, oldContext, err))
VS_ICU(int32_t, ucnv_toUChars,
       (UConverter* cnv, UChar* dest, int32_t destCapacity, const char* src, int32_t srcLength, UErrorCode* pErrorCode),
       (cnv, dest, destCapacity, src, srcLength, pErrorCode))
// Handed to the converter as its callback: the library calls it back through here.
VS_ICU(void, UCNV_TO_U_CALLBACK_STOP,
       (const void* context, UConverterToUnicodeArgs* toUArgs, const char* codeUnits, int32_t length,
        UConverterCallbackReason reason, UErrorCode* err),
       (context, toUArgs, codeUnits, length, reason, err))
