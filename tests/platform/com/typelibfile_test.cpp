// Compiled type-library files read through LoadTypeLib: a library compiled by
// widl with every kind of entry the browser and dispatch need, and damaged
// copies of it (the typelib fuzz corpus), each failing with its code.

#include "calculator.h"

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/com/typelib.h"
#include "platform/com/typelibload.h"

#include <gtest/gtest.h>

#include <string>

using namespace orlix::com;

namespace {

const std::string Corpus = ORLIX_TYPELIB_CORPUS;

HRESULT load(const std::string &path, ComPtr<ITypeLib> &lib)
{
    const std::u16string p(path.begin(), path.end());
    return LoadTypeLib(p.c_str(), lib.put());
}

template <class T> const T *entry(const TypeLibraryInfo &lib, std::u16string_view name)
{
    for (const auto &e : lib.types)
        if (auto *t = std::get_if<const T *>(&e); t && (*t)->name == name)
            return *t;
    return nullptr;
}

const MemberInfo *member(const InterfaceInfo &itf, std::u16string_view name, InvokeKind kind)
{
    for (const MemberInfo &m : itf.members)
        if (m.name == name && m.kind == kind)
            return &m;
    return nullptr;
}

TEST(TypeLibraryFile, DamagedAndForeignFilesFailWithTheirCodes)
{
    const struct
    {
        const char *file;
        HRESULT hr;
    } cases[] = {
        {"valid_widgets.tlb", S_OK},
        {"valid_stdole2.tlb", S_OK},
        {"valid_shared_names.tlb", S_OK},
        {"param_names_past_budget.tlb", TYPE_E_INVDATAREAD},
        {"segdir_offset_past_end.tlb", TYPE_E_INVDATAREAD},
        {"segdir_length_past_end.tlb", TYPE_E_INVDATAREAD},
        {"typeinfo_count_huge.tlb", TYPE_E_INVDATAREAD},
        {"typeinfo_count_past_end.tlb", TYPE_E_INVDATAREAD},
        {"typeinfo_ref_unknown.tlb", TYPE_E_INVDATAREAD},
        {"impltype_cycle.tlb", TYPE_E_INVDATAREAD},
        {"base_interface_cycle.tlb", TYPE_E_INVDATAREAD},
        {"typedesc_pointer_loop.tlb", TYPE_E_INVDATAREAD},
        {"name_offset_past_segment.tlb", TYPE_E_INVDATAREAD},
        {"string_offset_past_segment.tlb", TYPE_E_INVDATAREAD},
        {"member_count_past_records.tlb", TYPE_E_INVDATAREAD},
        {"function_record_size_past_end.tlb", TYPE_E_INVDATAREAD},
        {"function_args_past_record.tlb", TYPE_E_INVDATAREAD},
        {"invoke_kind_invalid.tlb", TYPE_E_INVDATAREAD},
        {"member_offset_past_end.tlb", TYPE_E_INVDATAREAD},
        {"header_cut_short.tlb", TYPE_E_INVDATAREAD},
        {"segdir_cut_short.tlb", TYPE_E_INVDATAREAD},
        {"members_cut_short.tlb", TYPE_E_INVDATAREAD},
        {"sltg_format.tlb", TYPE_E_UNSUPFORMAT},
        {"program_with_resource.olb", TYPE_E_UNSUPFORMAT},
        {"not_a_library.tlb", TYPE_E_CANTLOADLIBRARY},
        {"no_such_file.tlb", TYPE_E_CANTLOADLIBRARY},
        {"", TYPE_E_CANTLOADLIBRARY}, // the folder itself
    };
    for (const auto &c : cases) {
        ComPtr<ITypeLib> lib;
        EXPECT_EQ(load(Corpus + "/" + c.file, lib), c.hr) << c.file;
        EXPECT_EQ(bool(lib), c.hr == S_OK) << c.file;
    }
}

TEST(TypeLibraryFile, EntriesFlagsAndTypesOfACompiledLibrary)
{
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(load(Corpus + "/valid_widgets.tlb", lib), S_OK);
    const TypeLibraryInfo &info = *lib->GetLibraryInfo();
    EXPECT_EQ(info.name, u"Widgets");
    EXPECT_EQ(info.help, u"Widget Library");
    EXPECT_EQ(info.libid, makeGuid("{7A1C0001-0000-4000-8000-000000000001}"));
    EXPECT_EQ(info.majorVersion, 2);
    EXPECT_EQ(info.minorVersion, 3);
    EXPECT_EQ(info.flags, 0u);

    std::vector<std::u16string> names;
    for (const auto &e : info.types)
        names.emplace_back(TypeLibraryInfo::entryName(e));
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"IGadget", u"Colour", u"IWidget", u"DWidgetEvents",
                                           u"Widget", u"App", u"Hidden", u"Ctl"}));

    const auto *widget = entry<CoClassInfo>(info, u"Widget");
    const auto *iwidget = entry<InterfaceInfo>(info, u"IWidget");
    const auto *gadget = entry<InterfaceInfo>(info, u"IGadget");
    const auto *events = entry<InterfaceInfo>(info, u"DWidgetEvents");
    ASSERT_TRUE(widget && iwidget && gadget && events);
    ASSERT_EQ(widget->interfaces.size(), 3u);
    EXPECT_EQ(widget->interfaces[0].itf, iwidget);
    EXPECT_EQ(widget->interfaces[0].flags, unsigned(ImplDefault));
    EXPECT_EQ(widget->interfaces[1].flags, unsigned(ImplDefault | ImplSource));
    EXPECT_EQ(widget->interfaces[2].flags, unsigned(ImplRestricted));
    EXPECT_EQ(widget->defaultInterface(), iwidget);
    EXPECT_EQ(widget->defaultSource(), events);
    EXPECT_EQ(widget->help, u"A widget");
    EXPECT_TRUE(entry<CoClassInfo>(info, u"App")->flags & TypeAppObject);
    EXPECT_TRUE(entry<CoClassInfo>(info, u"Hidden")->flags & TypeHidden);
    EXPECT_TRUE(entry<CoClassInfo>(info, u"Ctl")->flags & TypeControl);
    EXPECT_EQ(iwidget->kind, InterfaceKind::Dual);
    EXPECT_EQ(events->kind, InterfaceKind::Dispatch);
    EXPECT_EQ(iwidget->base, nullptr) << "IDispatch is implied";
    EXPECT_EQ(iwidget->help, u"The widget");

    const MemberInfo *draw = member(*iwidget, u"Draw", InvokeKind::Method);
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->id, 1);
    EXPECT_EQ(draw->help, u"Draws it");
    EXPECT_EQ(draw->result.vt, VT_EMPTY);
    ASSERT_EQ(draw->params.size(), 3u);
    EXPECT_EQ(draw->params[0].type.vt, VT_I4);
    EXPECT_FALSE(draw->params[0].isOptional());
    EXPECT_EQ(draw->params[1].type.vt, VT_VARIANT);
    EXPECT_EQ(draw->params[1].flags, unsigned(ParamIn | ParamOptional));
    EXPECT_EQ(draw->params[2].flags, unsigned(ParamIn | ParamOptional | ParamHasDefault));
    EXPECT_EQ(draw->requiredCount(), 1u);

    const MemberInfo *get = member(*iwidget, u"Name", InvokeKind::PropertyGet);
    const MemberInfo *put = member(*iwidget, u"Name", InvokeKind::PropertyPut);
    const MemberInfo *putRef = member(*iwidget, u"Child", InvokeKind::PropertyPutRef);
    ASSERT_TRUE(get && put && putRef);
    EXPECT_EQ(get->result.vt, VT_BSTR);
    EXPECT_TRUE(get->params.empty());
    ASSERT_EQ(put->params.size(), 1u);
    EXPECT_EQ(put->params[0].name, u"");
    EXPECT_EQ(put->params[0].type.vt, VT_BSTR);
    EXPECT_EQ(putRef->params[0].type.interfaceInfo(), gadget);
    EXPECT_EQ(putRef->params[0].type.vt, VT_DISPATCH);

    EXPECT_EQ(member(*iwidget, u"Secret", InvokeKind::Method)->flags, unsigned(MemberHidden));
    EXPECT_EQ(member(*iwidget, u"Internal", InvokeKind::Method)->flags, unsigned(MemberRestricted));
    const MemberInfo *data = member(*iwidget, u"Data", InvokeKind::Method);
    EXPECT_EQ(data->params[0].type.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(data->result.vt, VT_ARRAY | VT_I2);
    const MemberInfo *tint = member(*iwidget, u"Tint", InvokeKind::Method);
    ASSERT_EQ(tint->params.size(), 2u);
    EXPECT_EQ(tint->params[0].type.vt, VT_I4);
    EXPECT_EQ(tint->params[0].type.typeName, u"Colour");
    EXPECT_EQ(tint->params[1].type.vt, VT_DATE);
    EXPECT_TRUE(tint->params[1].isOut());
    EXPECT_EQ(tint->result.interfaceInfo(), gadget);

    const MemberInfo *clicked = member(*events, u"Clicked", InvokeKind::Method);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(clicked->result.vt, VT_EMPTY) << "void";
    EXPECT_EQ(clicked->params[0].name, u"button");

    const auto *colour = entry<EnumInfo>(info, u"Colour");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->values, (std::vector<std::pair<std::u16string, LONG>>{
                                  {u"Red", 1}, {u"Green", 2}, {u"Blue", -5}}));
}

// Type information keeps the library it came from alive; names and
// documentation come from the file.
TEST(TypeLibraryFile, TypeInformationOutlivesItsLibrary)
{
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(load(Corpus + "/valid_widgets.tlb", lib), S_OK);
    BStr name, doc;
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.view(), u"Widgets");
    EXPECT_EQ(doc.view(), u"Widget Library");
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(2, info.put()), S_OK);
    EXPECT_EQ(lib->GetTypeInfo(1, info.put()), TYPE_E_ELEMENTNOTFOUND) << "an enumeration";
    ASSERT_EQ(lib->GetTypeInfo(2, info.put()), S_OK);
    lib.reset();
    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(1, names, 4, &count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(std::u16string(names[0]), u"Draw");
    EXPECT_EQ(std::u16string(names[3]), u"z");
    for (BSTR n : names)
        SysFreeString(n);
    DISPID id = 0;
    LPOLESTR child = const_cast<LPOLESTR>(u"CHILD");
    EXPECT_EQ(info->GetIDsOfNames(&child, 1, &id), S_OK);
    EXPECT_EQ(id, 3);
}

// A file announced as holding a library in code keeps that library, whatever it holds.
TEST(TypeLibraryFile, AnnouncedFileKeepsItsLibraryInCode)
{
    const std::string path = Corpus + "/valid_stdole2.tlb";
    registerTypeLibraryFile(path, orlix::com::test::calculatorLibrary());
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(load(path, lib), S_OK);
    EXPECT_EQ(lib->GetLibraryInfo(), &orlix::com::test::calculatorLibrary());
}

} // namespace
