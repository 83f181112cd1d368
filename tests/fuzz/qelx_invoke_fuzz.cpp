// Drives the data control through IDispatch::Invoke with arbitrary calls: any member id,
// any invoke flags and argument lists of any variant types (by value and by reference,
// named arguments included), with and without a small data file open. Wrong calls give
// error codes, never a crash, a leak or a write through a pointer the caller did not give.

#include "activex/iqelx.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tqyfproperties.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/storage/propertysetstorage.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orlix::com;

namespace {

IQELX *g_control = nullptr;
std::u16string g_file;

// Bytes of the input taken from the front; zeros once they run out.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_p(data), m_left(size) {}
    bool empty() const { return m_left == 0; }
    std::uint8_t u8()
    {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_p++;
    }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(u8()) << (8 * i);
        return v;
    }
    std::u16string text()
    {
        std::u16string s(u8() % 24, u' ');
        for (char16_t &c : s)
            c = char16_t(u8() | (u8() & 1) << 8);
        return s;
    }

private:
    const uint8_t *m_p;
    size_t m_left;
};

// A small data file: two 4 x 3 frames of one channel and a property set.
void writeFixture(const std::string &path)
{
    std::shared_ptr<IStorage> root;
    if (FAILED(QYFCreateFile(QString::fromStdString(path), root)))
        std::abort();
    std::unique_ptr<orlix::PropertyStorage> set;
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = 4;
    p.fFrameHeight = 3;
    p.fScanningChsEnabled[0] = true;
    p.fAnalogChsEnabled[0] = true;
    if (FAILED(QYFCreatePropertySet(root, set)) || FAILED(p.WriteProperties(*set, "fuzz")))
        std::abort();
    QYFBytes frames(2 * 4 * 3 * 2);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::uint8_t(i * 7);
    if (FAILED(QYFWriteStream(*root, QYFImagingStreamName(0), frames)) ||
        FAILED(QYFWriteStream(*root, QYFAnalogStreamName, QYFBytes(64, 1))))
        std::abort();
    root->Commit(STGC_DEFAULT);
}

// The variables by-reference arguments point at; one set per argument.
struct Slot
{
    VARIANT v;
    std::int32_t i4 = 0;
    std::int16_t i2 = 0;
    double r8 = 0;
    BSTR bstr = nullptr;
    VARIANT_BOOL b = 0;
    SAFEARRAY *array = nullptr;
};

void makeArgument(Input &in, VARIANT &arg, Slot &slot)
{
    VariantInit(&arg);
    VariantInit(&slot.v);
    switch (in.u8() % 14) {
    case 0:
        break; // VT_EMPTY
    case 1:
        arg.vt = VT_NULL;
        break;
    case 2:
        arg.vt = VT_I2;
        arg.iVal = std::int16_t(in.u32());
        break;
    case 3:
        arg.vt = VT_I4;
        arg.lVal = std::int32_t(in.u32());
        break;
    case 4:
        arg.vt = VT_R8;
        arg.dblVal = double(std::int32_t(in.u32())) / 7.0;
        break;
    case 5: {
        const std::u16string s = in.text();
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
        break;
    }
    case 6:
        arg.vt = VT_BOOL;
        arg.boolVal = in.u8() & 1 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case 7:
        arg.vt = VT_ERROR;
        arg.scode = DISP_E_PARAMNOTFOUND;
        break;
    case 8:
        arg.vt = VT_BYREF | VT_VARIANT;
        arg.pvarVal = &slot.v;
        break;
    case 9:
        arg.vt = VT_BYREF | VT_I4;
        arg.plVal = &slot.i4;
        break;
    case 10:
        arg.vt = VT_BYREF | VT_I2;
        arg.piVal = &slot.i2;
        break;
    case 11:
        arg.vt = VT_BYREF | VT_R8;
        arg.pdblVal = &slot.r8;
        break;
    case 12:
        arg.vt = VT_BYREF | VT_BSTR;
        arg.pbstrVal = &slot.bstr;
        break;
    case 13:
        arg.vt = VT_BYREF | VT_ARRAY | VT_I2;
        arg.pparray = &slot.array;
        break;
    }
}

void clearSlot(Slot &slot)
{
    VariantClear(&slot.v);
    SysFreeString(slot.bstr);
    if (slot.array)
        SafeArrayDestroy(slot.array);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    void *library = dlopen(ORLIX_QELX_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        std::abort();
    auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
        dlsym(library, "DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    if (!getClassObject ||
        getClassObject(CLSID_Data, IClassFactory::iid, factory.putVoid()) != S_OK ||
        factory->CreateInstance(nullptr, IQELX::iid, reinterpret_cast<void **>(&g_control)) != S_OK)
        std::abort();
    const std::string path = "/tmp/orlix_qelx_invoke_fuzz_" + std::to_string(::getpid()) + ".qyf";
    writeFixture(path);
    g_file.assign(path.begin(), path.end());
    std::atexit([] { std::remove(std::string(g_file.begin(), g_file.end()).c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    if (in.u8() & 1) {
        // The fixture open, so that the members that read have something to read.
        VARIANT args[2];
        VARIANT result;
        VariantInit(&result);
        args[1].vt = VT_BSTR;
        args[1].bstrVal = SysAllocStringLen(g_file.data(), UINT(g_file.size()));
        args[0].vt = VT_BYREF | VT_VARIANT;
        args[0].pvarVal = &result;
        DISPPARAMS params{args, nullptr, 2, 0};
        g_control->Invoke(DISPID_QELX_OpenQELFile, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                          nullptr, nullptr);
        SysFreeString(args[1].bstrVal);
        VariantClear(&result);
    }
    for (int call = 0; call < 6 && !in.empty(); ++call) {
        // Mostly the control's own members (201 upwards and the standard ones), sometimes any.
        const std::uint8_t pick = in.u8();
        const DISPID id = pick < 200   ? DISPID(201 + pick % 100)
                          : pick < 250 ? DISPID(-500 - pick % 30)
                                       : DISPID(in.u32());
        static const WORD kFlags[] = {DISPATCH_METHOD,
                                      DISPATCH_PROPERTYGET,
                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                      DISPATCH_PROPERTYPUT,
                                      DISPATCH_PROPERTYPUTREF,
                                      0,
                                      0x20};
        const WORD flags = kFlags[in.u8() % 7];
        const unsigned count = in.u8() % 6;
        std::vector<VARIANT> args(count);
        std::vector<Slot> slots(count);
        for (unsigned i = 0; i < count; ++i)
            makeArgument(in, args[i], slots[i]);
        DISPID named = DISPID_PROPERTYPUT;
        const bool putNamed = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        DISPPARAMS params{count ? args.data() : nullptr, putNamed && count ? &named : nullptr,
                          count, putNamed && count ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep{};
        UINT argErr = 0;
        g_control->Invoke(id, GUID_NULL, 0, flags, &params, in.u8() & 1 ? &result : nullptr, &excep,
                          &argErr);
        VariantClear(&result);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        for (unsigned i = 0; i < count; ++i) {
            if (!(args[i].vt & VT_BYREF))
                VariantClear(&args[i]);
            clearSlot(slots[i]);
        }
    }
    return 0;
}
