/*
 * Implements the COM and WMI entry points, answering from the simulated machine. CoInitializeEx
 * and CoUninitialize keep a per-thread count that CoInitializeSecurity and CoCreateInstance
 * require to be non-zero, and security setup succeeds once per process. CoCreateInstance hands out
 * a shell link or a Locator; its ConnectServer accepts only ROOT\CIMV2 and yields Services, whose
 * ExecQuery accepts only a WQL select of every Win32_ComputerSystem column and yields an
 * Enumerator over one ClassObject. String values leave through VARIANTs allocated by
 * SysAllocString and freed by VariantClear.
 */
#include "platform/wmi.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/system_info.h"
#include "scheduler.h"
#include "reference_counted.h"
#include "shell_link_object.h"
#include "sim/machine.h"
#include "text.h"

using plat::detail::noteCall;

const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

constexpr const char16_t* kNamespace = u"ROOT\\CIMV2";
constexpr const char16_t* kComputerSystem = u"Win32_ComputerSystem";
constexpr std::u16string_view kSelectAll = u"SELECT * FROM ";

// Per thread, so each thread's initialisations nest separately; securityOnce, by contrast, is
// shared by the whole process.
thread_local int comInitialisations = 0;
std::once_flag securityOnce;

bool sameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A null wide string never matches, so the library comparison is never handed a null pointer.
bool equalsIgnoringCase(const WCHAR* a, std::u16string_view b) {
    return a != nullptr && plat::detail::equalsIgnoringCase(a, b);
}

// The objects below answer only for IUnknown besides their own interface.
template <class Interface>
class Counted : public plat::detail::ReferenceCounted<Interface> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!sameGuid(iid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The reference is added before the pointer is handed out, so the caller owns one
        // reference and must release it.
        this->AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
};

// One named value of an object; `type` decides whether `text` or `number` is the one reported.
struct Property {
    std::u16string name;
    VARTYPE type;
    std::u16string text;
    LONG number;
};

class ClassObject final : public Counted<IWbemClassObject> {
public:
    explicit ClassObject(std::vector<Property> properties) : properties_(std::move(properties)) {}

    // Names match ignoring case and the first match wins. Each of value, type and flavor is
    // written only when non-null, and a VT_BSTR value is a fresh copy the caller frees with
    // VariantClear.
    HRESULT Get(LPCWSTR name, LONG, VARIANT* value, LONG* type, LONG* flavor) override {
        noteCall("IWbemClassObject::Get");
        if (name == nullptr) {
            return E_INVALIDARG;
        }
        for (const Property& p : properties_) {
            if (!equalsIgnoringCase(name, p.name)) {
                continue;
            }
            if (value != nullptr) {
                VariantInit(value);
                value->vt = p.type;
                if (p.type == VT_BSTR) {
                    value->bstrVal = SysAllocString(p.text.c_str());
                } else {
                    value->lVal = p.number;
                }
            }
            if (type != nullptr) {
                *type = p.type == VT_BSTR ? 8 : 19;  // CIM_STRING, CIM_UINT32
            }
            if (flavor != nullptr) {
                *flavor = 0;
            }
            return WBEM_S_NO_ERROR;
        }
        return WBEM_E_NOT_FOUND;
    }

private:
    std::vector<Property> properties_;
};

class Enumerator final : public Counted<IEnumWbemClassObject> {
public:
    explicit Enumerator(std::vector<std::vector<Property>> objects) : objects_(std::move(objects)) {}

    HRESULT Reset() override {
        next_ = 0;
        return WBEM_S_NO_ERROR;
    }
    // Each object handed out is a new ClassObject holding its own copy of the properties. With one
    // object left and count 2, one is returned with WBEM_S_FALSE; the next call returns none, also
    // with WBEM_S_FALSE.
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
        noteCall("IEnumWbemClassObject::Next");
        if (objects == nullptr || returned == nullptr) {
            return E_INVALIDARG;
        }
        *returned = 0;
        while (*returned < count && next_ < objects_.size()) {
            objects[(*returned)++] = new ClassObject(objects_[next_++]);
        }
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

private:
    std::vector<std::vector<Property>> objects_;
    size_t next_ = 0;
};

// NumberOfProcessors is VT_I4, carried in `number` with empty text; the name buffer starts zeroed.
std::vector<Property> computerSystem() {
    const auto machine = sim::currentMachine();
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return {
        {u"Model", VT_BSTR, plat::detail::utf8ToUtf16(machine->model), 0},
        {u"Name", VT_BSTR, name, 0},
        {u"NumberOfProcessors", VT_I4, u"", static_cast<LONG>(machine->processorCount)},
    };
}

class Services final : public Counted<IWbemServices> {
public:
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, void*,
                      IEnumWbemClassObject** enumerator) override {
        noteCall("IWbemServices::ExecQuery");
        if (enumerator == nullptr || query == nullptr) {
            return E_INVALIDARG;
        }
        *enumerator = nullptr;
        // The local helper treats a null language as unequal, so a null language gets
        // WBEM_E_INVALID_QUERY_TYPE.
        if (!equalsIgnoringCase(language, u"WQL")) {
            return WBEM_E_INVALID_QUERY_TYPE;
        }
        const std::u16string_view text = query;
        // The prefix matches ignoring case and the rest must equal the class name exactly: "select
        // * from win32_computersystem" succeeds, while a WHERE clause or an extra space after the
        // name gives WBEM_E_INVALID_CLASS.
        if (text.size() < kSelectAll.size() ||
            !plat::detail::equalsIgnoringCase(text.substr(0, kSelectAll.size()), kSelectAll)) {
            return WBEM_E_INVALID_QUERY;
        }
        if (!plat::detail::equalsIgnoringCase(text.substr(kSelectAll.size()), kComputerSystem)) {
            return WBEM_E_INVALID_CLASS;
        }
        *enumerator = new Enumerator({computerSystem()});
        return WBEM_S_NO_ERROR;
    }
};

class Locator final : public Counted<IWbemLocator> {
public:
    HRESULT ConnectServer(const BSTR networkResource, const BSTR, const BSTR, const BSTR, LONG, const BSTR, void*,
                          IWbemServices** services) override {
        noteCall("IWbemLocator::ConnectServer");
        if (services == nullptr) {
            return E_POINTER;
        }
        *services = nullptr;
        if (!equalsIgnoringCase(networkResource, kNamespace)) {
            return WBEM_E_INVALID_NAMESPACE;
        }
        *services = new Services;
        return WBEM_S_NO_ERROR;
    }
};

} // namespace

HRESULT CoInitializeEx(void*, DWORD) {
    noteCall(__func__);
    // Post-increment: the first call on a thread gets S_OK, later ones S_FALSE.
    return comInitialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    noteCall(__func__);
    // Surplus calls stop at zero instead of driving the count negative.
    if (comInitialisations > 0) {
        --comInitialisations;
    }
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
    noteCall(__func__);
    if (comInitialisations == 0) {
        return CO_E_NOTINITIALIZED;
    }
    bool first = false;
    // The lambda runs only for the first caller in the process; every later call, on any thread,
    // gets RPC_E_TOO_LATE.
    std::call_once(securityOnce, [&first] { first = true; });
    return first ? S_OK : RPC_E_TOO_LATE;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object) {
    noteCall(__func__);
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (comInitialisations == 0) {
        return CO_E_NOTINITIALIZED;
    }
    // The shell link is checked first, with the same aggregation and in-process rules, and answers
    // for its own interfaces.
    if (sameGuid(clsid, CLSID_ShellLink) && outer == nullptr && (context & CLSCTX_INPROC_SERVER) != 0) {
        return plat::detail::createShellLink(iid, object);
    }
    // Any other class, an aggregating outer object or a context without the in-process server bit
    // gives REGDB_E_CLASSNOTREG.
    if (!sameGuid(clsid, CLSID_WbemLocator) || outer != nullptr || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    // Only IWbemLocator is handed out here; asking for IUnknown fails with E_NOINTERFACE.
    if (!sameGuid(iid, IID_IWbemLocator)) {
        return E_NOINTERFACE;
    }
    *object = static_cast<IWbemLocator*>(new Locator);
    return S_OK;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, WCHAR*, DWORD, DWORD, void*, DWORD) {
    noteCall(__func__);
    // Only the proxy pointer is checked; the authentication arguments are ignored.
    return proxy != nullptr ? S_OK : E_INVALIDARG;
}

BSTR SysAllocString(const WCHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // The copy holds the characters plus their terminator and nothing else, which is why
    // SysFreeString pairs it with delete[].
    const size_t length = plat::detail::wideLength(text);
    auto* copy = new WCHAR[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
    return copy;
}

void SysFreeString(BSTR text) { delete[] text; }

void VariantInit(VARIANT* value) {
    if (value != nullptr) {
        std::memset(value, 0, sizeof *value);
    }
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    // Only a VT_BSTR owns memory to free; zeroing afterwards makes a second clear a no-op.
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    }
    VariantInit(value);
    return S_OK;
}
