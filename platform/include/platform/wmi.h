// Windows Management Instrumentation over COM, as far as the simulated
// machine offers it: the namespace "ROOT\CIMV2" and one object of the class
// Win32_ComputerSystem with "Model" (text, the description's "model"),
// "Name" (text, the NetBIOS name) and "NumberOfProcessors" (32-bit integer).
// Queries are "SELECT * FROM <class>"; names are matched ignoring case.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

using BSTR = WCHAR*;
using VARTYPE = USHORT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010u);
constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017u);
constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018u);

constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

using IID = GUID;
using CLSID = GUID;

extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;
extern const IID IID_IUnknown;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD EOAC_NONE = 0;
constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
constexpr LONG WBEM_INFINITE = -1;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BSTR bstrVal;
        BYTE bVal;
        ULONGLONG ullVal;
    };
    void* recordInfo;
};

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IWbemClassObject : IUnknown {
    // value: VariantInit'ed by the caller, cleared with VariantClear.
    virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, LONG* type, LONG* flavor) = 0;

protected:
    ~IWbemClassObject() = default;
};

struct IEnumWbemClassObject : IUnknown {
    virtual HRESULT Reset() = 0;
    // WBEM_S_FALSE when fewer than count objects were left.
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;

protected:
    ~IEnumWbemClassObject() = default;
};

struct IWbemServices : IUnknown {
    virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, void* context,
                              IEnumWbemClassObject** enumerator) = 0;

protected:
    ~IWbemServices() = default;
};

struct IWbemLocator : IUnknown {
    virtual HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password,
                                  const BSTR locale, LONG securityFlags, const BSTR authority, void* context,
                                  IWbemServices** services) = 0;

protected:
    ~IWbemLocator() = default;
};

// S_OK for the thread's first initialisation, S_FALSE for a nested one.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// Once per process; later calls answer RPC_E_TOO_LATE.
HRESULT CoInitializeSecurity(void* descriptor, LONG authenticationServices, void* services, void* reserved1,
                             DWORD authenticationLevel, DWORD impersonationLevel, void* authenticationList,
                             DWORD capabilities, void* reserved3);
// Only the WMI locator and the shell link (platform/shell_link.h);
// CO_E_NOTINITIALIZED on a thread without COM.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authenticationService, DWORD authorizationService,
                          WCHAR* principal, DWORD authenticationLevel, DWORD impersonationLevel, void* authInfo,
                          DWORD capabilities);

BSTR SysAllocString(const WCHAR* text);
void SysFreeString(BSTR text);
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
