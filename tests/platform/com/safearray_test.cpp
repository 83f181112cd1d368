#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include "calculator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlix::com;

namespace {

TEST(SafeArray, OneDimensionWithLowerBound)
{
    SafeArray a = SafeArray::vector(VT_I2, 1, 5);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.dims(), 1u);
    EXPECT_EQ(a.lowerBound(), 1);
    EXPECT_EQ(a.upperBound(), 5);
    EXPECT_EQ(a.vartype(), VT_I2);
    EXPECT_EQ(a.get()->cbElements, 2u);
    EXPECT_TRUE(a.get()->fFeatures & FADF_HAVEVARTYPE);

    for (LONG i = 1; i <= 5; ++i) {
        SHORT v = SHORT(i * 100);
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
    }
    {
        SafeArray::Access<SHORT> data(a);
        ASSERT_NE(data.data(), nullptr);
        EXPECT_EQ(a.get()->cLocks, 1u);
        EXPECT_EQ(data[0], 100);
        EXPECT_EQ(data[4], 500);
        // A locked array cannot be destroyed.
        EXPECT_EQ(SafeArrayDestroy(a.get()), DISP_E_ARRAYISLOCKED);
    }
    EXPECT_EQ(a.get()->cLocks, 0u);
    EXPECT_EQ(SafeArrayUnaccessData(a.get()), E_UNEXPECTED);

    SHORT v = 0;
    for (LONG bad : {0, 6}) {
        EXPECT_EQ(SafeArrayGetElement(a.get(), &bad, &v), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(a.get(), &bad, &v), DISP_E_BADINDEX);
    }
    LONG ub = 0;
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 0, &ub), DISP_E_BADINDEX);
}

// Arrays made for overwriting have the shape of SafeArrayCreate's; elements
// that own something still start empty, so destroying an unfilled one is safe.
TEST(SafeArray, ForOverwriteHasTheShapeAndKeepsOwningElementsEmpty)
{
    SafeArray numbers = SafeArray::forOverwrite(VT_I2, {{3, 0}, {2, 0}});
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers.dims(), 2u);
    EXPECT_EQ(numbers.upperBound(1), 2);
    EXPECT_EQ(numbers.upperBound(2), 1);
    EXPECT_EQ(numbers.vartype(), VT_I2);
    {
        SafeArray::Access<SHORT> data(numbers);
        for (int i = 0; i < 6; ++i)
            data[i] = SHORT(-i);
    }
    LONG at[2] = {2, 1};
    SHORT v = 0;
    ASSERT_EQ(SafeArrayGetElement(numbers.get(), at, &v), S_OK);
    EXPECT_EQ(v, -5);

    for (VARTYPE vt : {VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH}) {
        SafeArray owning = SafeArray::forOverwrite(vt, {{4, 0}});
        ASSERT_TRUE(owning) << vt;
        const auto *bytes = static_cast<const unsigned char *>(owning.get()->pvData);
        EXPECT_TRUE(std::all_of(bytes, bytes + 4 * owning.get()->cbElements,
                                [](unsigned char b) { return b == 0; }))
            << vt;
    }
    EXPECT_FALSE(SafeArray::forOverwrite(VT_I2, {}));
}

TEST(SafeArray, TwoDimensionsFirstIndexVariesFastest)
{
    // [x: -1..1, y: 10..11]
    SafeArray a(VT_I4, {{3, -1}, {2, 10}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.lowerBound(1), -1);
    EXPECT_EQ(a.upperBound(1), 1);
    EXPECT_EQ(a.lowerBound(2), 10);
    EXPECT_EQ(a.upperBound(2), 11);
    // The descriptor keeps the right-most dimension first.
    EXPECT_EQ(a.get()->rgsabound[0].cElements, 2u);
    EXPECT_EQ(a.get()->rgsabound[0].lLbound, 10);
    EXPECT_EQ(a.get()->rgsabound[1].cElements, 3u);
    EXPECT_EQ(a.size(), 6u);

    for (LONG y = 10; y <= 11; ++y)
        for (LONG x = -1; x <= 1; ++x) {
            const LONG idx[] = {x, y};
            LONG value = x * 10 + y;
            ASSERT_EQ(SafeArrayPutElement(a.get(), idx, &value), S_OK);
        }
    SafeArray::Access<LONG> data(a);
    const LONG expected[] = {0, 10, 20, 1, 11, 21}; // (x, y) = x*10+y with x fastest
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data[i], expected[i]) << i;
}

TEST(SafeArray, ElementsOfEveryKindAreCopiedAndReleased)
{
    struct Row
    {
        VARTYPE vt;
        ULONG size;
        USHORT feature;
    };
    for (const Row &r : {Row{VT_I1, 1, 0}, Row{VT_UI1, 1, 0}, Row{VT_I2, 2, 0}, Row{VT_I4, 4, 0},
                         Row{VT_R4, 4, 0}, Row{VT_R8, 8, 0}, Row{VT_BOOL, 2, 0},
                         Row{VT_BSTR, 8, FADF_BSTR}, Row{VT_VARIANT, 24, FADF_VARIANT},
                         Row{VT_DISPATCH, 8, FADF_DISPATCH}, Row{VT_UNKNOWN, 8, FADF_UNKNOWN}}) {
        SafeArray a = SafeArray::vector(r.vt, 0, 2);
        ASSERT_TRUE(a) << r.vt;
        EXPECT_EQ(a.get()->cbElements, r.size) << r.vt;
        EXPECT_EQ(a.get()->fFeatures & r.feature, r.feature) << r.vt;
        EXPECT_EQ(a.vartype(), r.vt);
    }
    EXPECT_FALSE(SafeArray::vector(VT_LPSTR, 0, 1));

    // Strings, variants and objects are owned by the array: put copies, get copies.
    SafeArray strings = SafeArray::vector(VT_BSTR, 0, 2);
    BStr text(u"text");
    LONG i = 1;
    ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, text.get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, text.get()), S_OK); // replaces, frees old
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strings.get(), &i, &got), S_OK);
    EXPECT_NE(got, text.get());
    EXPECT_EQ(BStr::adopt(got), u"text");

    SafeArray variants = SafeArray::vector(VT_VARIANT, 0, 1);
    Variant v(u"in a variant");
    i = 0;
    ASSERT_EQ(SafeArrayPutElement(variants.get(), &i, &v), S_OK);
    Variant back;
    ASSERT_EQ(SafeArrayGetElement(variants.get(), &i, back.put()), S_OK);
    EXPECT_EQ(back.toString(), u"in a variant");

    auto calc = makeObject<test::Calculator>();
    {
        SafeArray objects = SafeArray::vector(VT_DISPATCH, 0, 1);
        IDispatch *d = calc.get();
        ASSERT_EQ(SafeArrayPutElement(objects.get(), &i, d), S_OK);
        EXPECT_EQ(calc->AddRef(), 3u); // ours, the array's, this one
        calc->Release();
        SafeArray copy;
        ASSERT_EQ(SafeArrayCopy(objects.get(), copy.put()), S_OK);
        EXPECT_EQ(calc->AddRef(), 4u);
        calc->Release();
    }
    EXPECT_EQ(calc->AddRef(), 2u);
    calc->Release();
}

TEST(SafeArray, CopyKeepsShapeAndVariantsHoldArrays)
{
    SafeArray a(VT_R8, {{2, 5}, {2, -3}});
    LONG idx[] = {6, -2};
    double value = 1.25;
    ASSERT_EQ(SafeArrayPutElement(a.get(), idx, &value), S_OK);
    SafeArray copy;
    ASSERT_EQ(SafeArrayCopy(a.get(), copy.put()), S_OK);
    EXPECT_EQ(copy.lowerBound(1), 5);
    EXPECT_EQ(copy.lowerBound(2), -3);
    double got = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.get(), idx, &got), S_OK);
    EXPECT_EQ(got, 1.25);

    // A VARIANT owns its array: copying copies it, clearing destroys it.
    Variant holder;
    holder.vt = VT_ARRAY | VT_R8;
    holder.parray = copy.detach();
    Variant second = holder;
    EXPECT_NE(second.parray, holder.parray);
    EXPECT_EQ(SafeArrayGetDim(second.parray), 2u);
}

} // namespace
