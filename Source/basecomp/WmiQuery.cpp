/*
 * Runs one WMI query through COM. The constructor initialises COM, sets process security and
 * creates the locator. Connect then gets a services interface for a namespace, ExecQuery gets an
 * enumerator for a class, and ReadProperty walks it, so the calls go in that order. Every COM
 * failure passes through fail, which releases everything and sets the error that makes later calls
 * answer 0. MatchesSystemModel chains the three steps for the computer's model.
 */
#include "Source/basecomp/WmiQuery.h"

#include <algorithm>
#include <string>

#include "Source/basecomp/TextUtilities.h"

namespace {

constexpr const char16_t* kComError = u"An error occurred initializing the COM environment.";
constexpr size_t kTextCharacters = 256;

template <class Interface>
void releaseInterface(Interface*& pointer)
{
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

// Copies at most 255 characters and a terminator.
void copyText(const WCHAR* text, WCHAR* output)
{
    // Null copies as empty, and a longer text is cut: 300 characters give 255 and a terminator at
    // output[255].
    const std::u16string_view view = text != nullptr ? text : u"";
    const size_t count = std::min(view.size(), kTextCharacters - 1);
    std::copy_n(view.begin(), count, output);
    output[count] = 0;
}

// A BSTR for the duration of one call.
class BString {
public:
    explicit BString(const WCHAR* text) : text_(SysAllocString(text)) {}
    ~BString() { SysFreeString(text_); }
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    BSTR get() const { return text_; }

private:
    BSTR text_;
};

} // namespace

WmiQuery::WmiQuery()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        fail();
        return;
    }
    // Set before the security call, so that a later failure still lets Release balance
    // CoInitializeEx.
    comInitialised_ = true;
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // RPC_E_TOO_LATE means security was already set for the process, and it is accepted.
    if (FAILED(security) && security != RPC_E_TOO_LATE) {
        fail();
        return;
    }
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator_)))) {
        locator_ = nullptr;
        fail();
    }
}

WmiQuery::~WmiQuery()
{
    Release();
}

void WmiQuery::fail()
{
    Release();
    error_ = ErrorCom;
    copyText(kComError, errorText_);
}

int WmiQuery::Connect(const WCHAR* nameSpace)
{
    if (error_ != 0 || locator_ == nullptr) {
        return 0;
    }
    // Both earlier interfaces are released before the new connection replaces services_.
    releaseInterface(enumerator_);
    releaseInterface(services_);
    const BString resource(nameSpace);
    if (FAILED(locator_->ConnectServer(resource.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services_))) {
        services_ = nullptr;
        fail();
        return 0;
    }
    if (FAILED(CoSetProxyBlanket(services_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        fail();
        return 0;
    }
    return 1;
}

int WmiQuery::ExecQuery(const WCHAR* className)
{
    if (error_ != 0 || services_ == nullptr || className == nullptr) {
        return 0;
    }
    releaseInterface(enumerator_);
    // The query text is cut to 255 characters, like the other fixed 256-character texts here.
    const std::u16string query = (u"SELECT * FROM " + std::u16string(className)).substr(0, kTextCharacters - 1);
    const BString language(u"WQL");
    const BString text(query.c_str());
    if (FAILED(services_->ExecQuery(language.get(), text.get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    &enumerator_))) {
        enumerator_ = nullptr;
        return 0;
    }
    return 1;
}

int WmiQuery::ReadProperty(const WCHAR* property, void* output)
{
    if (error_ != 0 || enumerator_ == nullptr || property == nullptr || output == nullptr) {
        return 0;
    }
    ULONG count = 0;
    for (;;) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        // This first pass only counts the objects, releasing each one; Reset rewinds for the
        // second pass, which reads them.
        enumerator_->Next(WBEM_INFINITE, 1, &object, &returned);
        if (returned == 0) {
            break;
        }
        object->Release();
        ++count;
    }
    enumerator_->Reset();
    for (ULONG i = 0; i < count; ++i) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        enumerator_->Next(WBEM_INFINITE, 1, &object, &returned);
        if (returned == 0) {
            return 0;
        }
        VARIANT value;
        VariantInit(&value);
        const HRESULT read = object->Get(property, 0, &value, nullptr, nullptr);
        object->Release();
        if (FAILED(read)) {
            return 0;
        }
        // Other variant types leave the output as it was; VariantClear then frees a BSTR once it
        // has been copied.
        if (value.vt == VT_BSTR) {
            copyText(value.bstrVal, static_cast<WCHAR*>(output));
        } else if (value.vt == VT_I4) {
            *static_cast<LONG*>(output) = value.lVal;
        }
        VariantClear(&value);
    }
    return 1;
}

int WmiQuery::MatchesSystemModel(const WCHAR* model)
{
    if (model == nullptr || model[0] == 0) {
        return 0;
    }
    // result_ holds 512 bytes, room for the 256 characters ReadProperty writes; zeroing it leaves
    // empty text when no object writes a string.
    std::fill(std::begin(result_), std::end(result_), BYTE{0});
    auto* systemModel = reinterpret_cast<WCHAR*>(result_);
    if (Connect(u"ROOT\\CIMV2") == 0 || ExecQuery(u"Win32_ComputerSystem") == 0 ||
        ReadProperty(u"Model", systemModel) == 0) {
        return 0;
    }
    WCHAR given[kTextCharacters] = {};
    copyText(model, given);
    TrimTrailingBlanks(systemModel);
    TrimTrailingBlanks(given);
    const std::u16string_view a = systemModel;
    const std::u16string_view b = given;
    // Equal lengths plus a match at position 0 mean equal texts ignoring case. "Abc 12 " and "ABC
    // 12" both trim to 6 characters and match at 0, giving 1. Two empty texts also count as equal.
    return a.size() == b.size() && (a.empty() || FindNoCase(systemModel, given) == 0) ? 1 : 0;
}

void WmiQuery::Release()
{
    // The interfaces go before CoUninitialize, and the flag stops COM being uninitialised twice
    // across fail and the destructor.
    releaseInterface(enumerator_);
    releaseInterface(services_);
    releaseInterface(locator_);
    if (comInitialised_) {
        CoUninitialize();
        comInitialised_ = false;
    }
}
