#pragma once

#include "platform/types.h"
#include "platform/wmi.h"

// One query of Windows Management Instrumentation: COM is initialised for the
// object's lifetime; it connects to a namespace, runs "SELECT * FROM <class>"
// and reads one property of the objects returned. After a COM failure it
// holds error 11 and answers 0 to every call.
class WmiQuery {
public:
    static constexpr DWORD ErrorCom = 11;

    WmiQuery();
    ~WmiQuery();

    WmiQuery(const WmiQuery&) = delete;
    WmiQuery& operator=(const WmiQuery&) = delete;

    // 1 when connected to the namespace, with the call's security set.
    int Connect(const WCHAR* nameSpace);
    // 1 when the query of every object of the class was accepted.
    int ExecQuery(const WCHAR* className);
    // Reads the property of each object the query has left in turn into
    // output (a later object overwrites an earlier one): a text into 256
    // characters, a 32-bit integer as its value. 1 when every read worked.
    // The objects are read to their end.
    int ReadProperty(const WCHAR* property, void* output);
    // 1 when the computer's model equals the given one ignoring case and
    // trailing blanks.
    int MatchesSystemModel(const WCHAR* model);
    // Releases the query's interfaces and COM.
    void Release();

    DWORD ErrorCode() const { return error_; }
    const WCHAR* ErrorText() const { return errorText_; }

private:
    void fail();

    IWbemLocator* locator_ = nullptr;
    IWbemServices* services_ = nullptr;
    IEnumWbemClassObject* enumerator_ = nullptr;
    DWORD error_ = 0;
    WCHAR errorText_[256] = {};
    alignas(8) BYTE result_[512] = {};
    bool comInitialised_ = false;
};
