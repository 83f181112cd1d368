#include "calculator.h"

#include "platform/com/dispatchcall.h"
#include "platform/com/excepinfo.h"
#include "platform/com/safearray.h"

#include <gtest/gtest.h>
#include <vector>

using namespace orlix::com;
using namespace orlix::com::test;

namespace {

// Invokes with the arguments left to right; the named arguments are the first
// `named.size()` entries of the reversed array.
struct Call
{
    HRESULT hr;
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 12345;

    ~Call() { clearExcepInfo(excep); }
};

std::unique_ptr<Call> call(IDispatch *d, DISPID id, WORD flags, std::vector<Variant> args,
                           std::vector<DISPID> named = {})
{
    auto c = std::make_unique<Call>();
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), named.data(), UINT(reversed.size()), UINT(named.size())};
    c->hr = d->Invoke(id, GUID_NULL, 0, flags, &params, &c->result, &c->excep, &c->argErr);
    return c;
}

class Dispatch : public ::testing::Test
{
protected:
    ComPtr<Calculator> calc = makeObject<Calculator>();
    IDispatch *d = calc.get();
};

TEST_F(Dispatch, NamesMapToDispidsWithoutRegardToCase)
{
    std::u16string names[] = {u"sCaLe", u"FACTOR", u"value", u"nothing"};
    LPOLESTR p[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
    DISPID ids[4];
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, p, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], idScale);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    DISPID id = 0;
    EXPECT_EQ(getDispId(d, u"add", &id), S_OK);
    EXPECT_EQ(id, idAdd);
    EXPECT_EQ(getDispId(d, u"Subtract", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(Dispatch, MethodsGetsAndPuts)
{
    auto sum = call(d, idAdd, DISPATCH_METHOD, {std::int32_t(2), std::int32_t(3)});
    ASSERT_EQ(sum->hr, S_OK);
    EXPECT_EQ(sum->result.vt, VT_I4);
    EXPECT_EQ(sum->result.lVal, 5);

    // A get and a method are accepted together (as scripts call them).
    auto name = call(d, idName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(name->hr, S_OK);
    EXPECT_EQ(name->result.toString(), u"calc");

    // Put: the new value is the named DISPID_PROPERTYPUT argument.
    auto put = call(d, idName, DISPATCH_PROPERTYPUT, {u"renamed"}, {DISPID_PROPERTYPUT});
    ASSERT_EQ(put->hr, S_OK);
    EXPECT_EQ(put->result.vt, VT_EMPTY);
    Variant value;
    ASSERT_EQ(getProperty(d, u"NAME", &value), S_OK);
    EXPECT_EQ(value.toString(), u"renamed");

    // Booleans travel as VARIANT_BOOL: any non-zero put reads back as -1.
    ASSERT_EQ(putProperty(d, u"Flag", Variant(std::int32_t(1))), S_OK);
    ASSERT_EQ(getProperty(d, u"Flag", &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);

    // A property get with an argument, returning a VARIANT.
    auto item = call(d, idItem, DISPATCH_PROPERTYGET, {std::int16_t(3)});
    ASSERT_EQ(item->hr, S_OK);
    EXPECT_EQ(item->result.toInt32(), 30);

    // Parameters named by their position.
    auto scaled = call(d, idScale, DISPATCH_METHOD, {std::int32_t(4), std::int32_t(3)}, {1, 0});
    ASSERT_EQ(scaled->hr, S_OK);
    EXPECT_EQ(scaled->result.dblVal, 12.0);
}

TEST_F(Dispatch, OptionalParametersTakeTheirDefaults)
{
    for (auto &[args, expected] : std::vector<std::pair<std::vector<Variant>, double>>{
             {{3.0}, 6.0}, {{3.0, Variant::missing()}, 6.0}, {{3.0, 4.0}, 12.0}}) {
        auto c = call(d, idScale, DISPATCH_METHOD, args);
        ASSERT_EQ(c->hr, S_OK);
        EXPECT_EQ(c->result.dblVal, expected);
    }
    EXPECT_EQ(call(d, idFail, DISPATCH_METHOD, {Variant::missing()})->hr, DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(Dispatch, ArgumentsAreConvertedToTheDeclaredTypes)
{
    auto c = call(d, idAdd, DISPATCH_METHOD, {u"2", 3.5}); // 3.5 rounds to 4
    ASSERT_EQ(c->hr, S_OK);
    EXPECT_EQ(c->result.lVal, 6);

    // puArgErr is the argument's index in rgvarg (last argument first).
    struct Row
    {
        std::vector<Variant> args;
        HRESULT hr;
        UINT argErr;
    };
    const Row rows[] = {
        {{u"x", std::int32_t(1)}, DISP_E_TYPEMISMATCH, 1},
        {{std::int32_t(1), u"x"}, DISP_E_TYPEMISMATCH, 0},
        {{std::int32_t(1), 1e20}, DISP_E_OVERFLOW, 0},
    };
    for (const Row &r : rows) {
        auto bad = call(d, idAdd, DISPATCH_METHOD, r.args);
        EXPECT_EQ(bad->hr, r.hr);
        EXPECT_EQ(bad->argErr, r.argErr);
    }

    // Arrays are passed as arrays of the declared element type only.
    SafeArray values = SafeArray::vector(VT_R8, 0, 3);
    {
        SafeArray::Access<double> data(values);
        data[0] = 1.5, data[1] = 2, data[2] = 3;
    }
    Variant array;
    array.vt = VT_ARRAY | VT_R8;
    array.parray = values.detach();
    auto total = call(d, idSum, DISPATCH_METHOD, {array});
    ASSERT_EQ(total->hr, S_OK);
    EXPECT_EQ(total->result.dblVal, 6.5);
    Variant ints;
    ints.vt = VT_ARRAY | VT_I4;
    ints.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    EXPECT_EQ(call(d, idSum, DISPATCH_METHOD, {ints})->hr, DISP_E_TYPEMISMATCH);
}

TEST_F(Dispatch, MissingMembersAndWrongCounts)
{
    EXPECT_EQ(call(d, 999, DISPATCH_METHOD, {})->hr, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(call(d, idItem, DISPATCH_PROPERTYPUT, {std::int32_t(1), std::int32_t(2)},
                   {DISPID_PROPERTYPUT})
                  ->hr,
              DISP_E_MEMBERNOTFOUND);                                           // read-only
    EXPECT_EQ(call(d, idName, DISPATCH_METHOD, {})->hr, DISP_E_MEMBERNOTFOUND); // not a method
    EXPECT_EQ(call(d, idAdd, DISPATCH_METHOD, {std::int32_t(1)})->hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(
        call(d, idAdd, DISPATCH_METHOD, {std::int32_t(1), std::int32_t(2), std::int32_t(3)})->hr,
        DISP_E_BADPARAMCOUNT);
    auto unknownName = call(d, idAdd, DISPATCH_METHOD, {std::int32_t(1), std::int32_t(2)}, {7});
    EXPECT_EQ(unknownName->hr, DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(unknownName->argErr, 0u);
}

TEST_F(Dispatch, FailuresBecomeExceptionsWithTheErrorInfo)
{
    struct Row
    {
        std::u16string arg;
        HRESULT scode;
        std::u16string description;
    };
    const Row rows[] = {
        {u"boom", E_UNEXPECTED, u"boom"},
        {u"com", E_ACCESSDENIED, u"denied by the test"},
        {u"memory", E_OUTOFMEMORY, u"Out of memory"},
    };
    for (const Row &r : rows) {
        auto c = call(d, idFail, DISPATCH_METHOD, {r.arg});
        EXPECT_EQ(c->hr, DISP_E_EXCEPTION);
        EXPECT_EQ(c->excep.scode, r.scode);
        EXPECT_EQ(BStr(c->excep.bstrSource).str(), u"Test.Calculator");
        EXPECT_EQ(BStr(c->excep.bstrDescription).str(), r.description);
    }
    // A member that sets error info and returns a failure.
    auto item = call(d, idItem, DISPATCH_PROPERTYGET, {std::int32_t(-1)});
    EXPECT_EQ(item->hr, DISP_E_EXCEPTION);
    EXPECT_EQ(item->excep.scode, E_INVALIDARG);
    EXPECT_EQ(BStr(item->excep.bstrDescription).str(), u"negative index");

    // The late-bound helpers give back the member's code and message.
    std::vector<Variant> args{Variant(u"com")};
    EXPECT_EQ(callMethod(d, u"Fail", args), E_ACCESSDENIED);
    try {
        throwIfFailed(E_ACCESSDENIED);
        FAIL();
    } catch (const ComError &e) {
        EXPECT_EQ(e.hr(), E_ACCESSDENIED);
        EXPECT_STREQ(e.what(), "denied by the test");
    }
}

TEST_F(Dispatch, VariantParametersTakeAnyValue)
{
    Variant inner(2.5);
    SafeArray array = SafeArray::vector(VT_I2, 0, 2);
    Variant arrayValue;
    arrayValue.vt = VT_ARRAY | VT_I2;
    arrayValue.parray = array.detach();
    LONG number = 3;
    struct Row
    {
        std::vector<Variant> args;
        LONG vt;
    };
    const Row rows[] = {
        {{u"text"}, VT_BSTR},
        {{Variant::byRef(VT_VARIANT, static_cast<VARIANT *>(&inner))}, VT_R8}, // dereferenced
        {{Variant::byRef(VT_I4, &number)}, VT_I4},
        {{arrayValue}, VT_ARRAY | VT_I2},
        {{}, -1}, // omitted
    };
    for (const Row &r : rows) {
        auto c = call(d, idKind, DISPATCH_METHOD, r.args);
        ASSERT_EQ(c->hr, S_OK);
        EXPECT_EQ(c->result.lVal, r.vt);
    }
}

TEST_F(Dispatch, OutArgumentsByReference)
{
    LONG value = 21;
    auto c = call(d, idTwice, DISPATCH_METHOD, {Variant::byRef(VT_I4, &value)});
    ASSERT_EQ(c->hr, S_OK);
    EXPECT_EQ(value, 42);

    // A VARIANT variable takes the declared type.
    Variant holder(u"5");
    ASSERT_EQ(call(d, idTwice, DISPATCH_METHOD,
                   {Variant::byRef(VT_VARIANT, static_cast<VARIANT *>(&holder))})
                  ->hr,
              S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    EXPECT_EQ(holder.lVal, 10);

    // A typed variable of another type receives the value converted.
    double real = 1.5;
    ASSERT_EQ(call(d, idTwice, DISPATCH_METHOD, {Variant::byRef(VT_R8, &real)})->hr, S_OK);
    EXPECT_EQ(real, 4.0); // 1.5 rounds to 2, doubled

    auto byValue = call(d, idTwice, DISPATCH_METHOD, {std::int32_t(1)});
    EXPECT_EQ(byValue->hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(byValue->argErr, 0u);
}

TEST_F(Dispatch, ObjectsAsArgumentsAndResults)
{
    calc->base = 10;
    Variant child;
    ASSERT_EQ(getProperty(d, u"Child", &child), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    std::vector<Variant> args{child};
    Variant sum;
    ASSERT_EQ(callMethod(d, u"Combine", args, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 21);

    // Nothing is passed as a null pointer; other objects do not fit.
    args = {Variant(static_cast<IDispatch *>(nullptr))};
    ASSERT_EQ(callMethod(d, u"Combine", args, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 10);
    ComPtr<ICreateErrorInfo> other;
    ASSERT_EQ(CreateErrorInfo(other.put()), S_OK);
    args = {Variant(static_cast<IUnknown *>(other.get()))};
    EXPECT_EQ(callMethod(d, u"Combine", args, &sum), DISP_E_TYPEMISMATCH);
}

TEST_F(Dispatch, TypeInformationComesFromTheModel)
{
    UINT count = 0;
    ASSERT_EQ(d->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(d->GetTypeInfo(0, 0, info.put()), S_OK);
    EXPECT_EQ(info->GetInterfaceInfo(), &calculatorInfo());
    BStr name, doc;
    ASSERT_EQ(info->GetDocumentation(idAdd, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name, u"Add");
    EXPECT_EQ(doc, u"Adds");
    ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, name.put(), doc.put(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name, u"ICalculator");
    BSTR names[4] = {};
    UINT n = 0;
    ASSERT_EQ(info->GetNames(idScale, names, 4, &n), S_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(BStr::adopt(names[0]), u"Scale");
    EXPECT_EQ(BStr::adopt(names[1]), u"value");
    EXPECT_EQ(BStr::adopt(names[2]), u"factor");
    EXPECT_EQ(d->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);

    const TypeLibraryInfo &lib = calculatorLibrary();
    EXPECT_EQ(lib.findCoClass(clsidCalculator)->defaultInterface(), &calculatorInfo());
    EXPECT_EQ(lib.findInterface(ICalculator::iid), &calculatorInfo());
    EXPECT_EQ(TypeLibraryInfo::entryName(lib.types[1]), u"Calculator");
    EXPECT_EQ(calculatorInfo().typeFlags(),
              unsigned(TypeDual | TypeOleAutomation | TypeDispatchable));
}

TEST_F(Dispatch, BindingsMustFitTheirDeclarations)
{
    auto bind = [](auto f) { DispatchMap<Calculator>(calculatorInfo(), u"x").bind(idAdd, f); };
    EXPECT_THROW(bind([](Calculator &, BSTR, LONG, LONG *) { return S_OK; }), std::logic_error);
    EXPECT_THROW(bind([](Calculator &, LONG, LONG) { return S_OK; }), std::logic_error);
    EXPECT_THROW(bind([](Calculator &, LONG, LONG, BSTR *) { return S_OK; }), std::logic_error);
    EXPECT_NO_THROW(bind([](Calculator &, LONG, double, LONG *) { return S_OK; }));
    EXPECT_THROW(
        DispatchMap<Calculator>(calculatorInfo(), u"x").bind(idName, &ICalculator::get_Name),
        std::logic_error); // a get and a put share the DISPID
    EXPECT_THROW(DispatchMap<Calculator>(calculatorInfo(), u"x").bind(4242, &ICalculator::Add),
                 std::logic_error);
}

} // namespace
