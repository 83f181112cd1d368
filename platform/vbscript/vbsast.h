#pragma once
// The parsed form of a script text: expressions, statements, procedures. The
// whole text is parsed into a Program before any of it runs; names are kept
// folded to lower case, and the names a procedure declares are given slots.

#include "platform/vbscript/vbsvariant.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orlix::vbscript {

enum class Op : unsigned char {
    None, Neg, Not,
    Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    And, Or, Xor, Eqv, Imp,
};

enum class ExprKind : unsigned char {
    Constant, // a literal
    Access,   // name, name(args), object.name, object.name(args)
    Unary,
    Binary,
    Operators, // a Binary far down a long chain of first operands: evaluated by a loop
    Me,   // the object a class's procedure runs for
    New,  // New name: a class instance or one of the language's own objects
    With, // the object of an enclosing With block: index is its depth
};

// How a bare name was bound; filled in on first use and kept.
enum class Binding : unsigned char {
    Unbound, Local, Global, Procedure, Builtin, Constant, NamedItem, GlobalMember, Err,
    Member,    // a member of the class whose procedure runs (index: member)
    Intrinsic, // Eval, Execute, ExecuteGlobal, GetRef (index: which)
};

// A chain of first operands longer than this (a + b + c ..., a.b.c ...) is
// evaluated by a loop.
inline constexpr int kShortChain = 32;

struct Expr
{
    ExprKind kind = ExprKind::Constant;
    Op op = Op::None;
    bool hasArgList = false; // written with parentheses
    int line = 0;
    int column = 0;
    int depth = 1; // the length of the chain of first operands (a) from here down
    Variant value;      // Constant
    std::u16string name; // Access: folded name
    std::u16string spelled; // Access: as written (for late-bound calls)
    std::unique_ptr<Expr> a; // Access: the object (null for a bare name); operands
    std::unique_ptr<Expr> b;
    std::vector<std::unique_ptr<Expr>> args; // null entries: omitted arguments

    // Binding cache of a bare name.
    mutable Binding binding = Binding::Unbound;
    mutable int index = -1;      // slot, global index, builtin, item
    mutable long dispid = 0;     // GlobalMember
    mutable const void *target = nullptr; // Procedure

    Expr() = default;
    Expr(const Expr &) = delete;
    Expr &operator=(const Expr &) = delete;
    // A chain of first operands (a + b + c ..., a.b.c ...) is released by a
    // loop: its length is bound by memory alone, and recursion would take
    // stack in proportion.
    ~Expr()
    {
        std::unique_ptr<Expr> next = std::move(a);
        while (next) {
            std::unique_ptr<Expr> inner = std::move(next->a);
            next = std::move(inner);
        }
    }
};
using ExprPtr = std::unique_ptr<Expr>;

inline bool isOperator(const Expr &e)
{
    return e.kind == ExprKind::Binary || e.kind == ExprKind::Operators;
}

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind : unsigned char {
    Assign, Set, Call, Dim, ReDim, Const, Erase, If, Select, For, ForEach, Do, While,
    ExitDo, ExitFor, ExitSub, ExitFunction, OnErrorResume, OnErrorGoto0, Nop,
    With, Stop,
};

struct DimItem
{
    std::u16string name;
    ExprPtr target;                  // ReDim/Erase: the variable
    std::vector<ExprPtr> bounds;     // Dim a(1, 2) / ReDim
    bool isArray = false;
};

struct CaseClause
{
    // Each test: a value, a range (lo To hi) or Is <op> value.
    struct Test
    {
        ExprPtr lo, hi;
        Op isOp = Op::None;
    };
    std::vector<Test> tests; // empty: Case Else
    Block body;
};

struct Stmt
{
    StmtKind kind = StmtKind::Nop;
    int line = 0;
    ExprPtr target;  // Assign/Set/For/ForEach: the variable; Call: the call
    ExprPtr value;   // Assign/Set; For: start; ForEach: the group; Do/While: condition; Select: subject
    ExprPtr limit;   // For: end
    ExprPtr step;    // For: step
    bool preserve = false;      // ReDim Preserve
    bool condAtEnd = false;     // Do ... Loop While
    bool until = false;         // Until rather than While
    std::vector<DimItem> items; // Dim/ReDim/Const/Erase
    std::vector<std::pair<ExprPtr, Block>> branches; // If/ElseIf: condition, body
    Block body;                 // For/Do/While/With body; If: Else part
    bool hasElse = false;
    std::vector<CaseClause> cases;
};

struct Param
{
    std::u16string name;
    bool byVal = false;
};

struct Program;
struct ClassDecl;

enum class ProcKind : unsigned char { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Procedure
{
    std::u16string name;    // folded
    std::u16string spelled; // as written
    bool isFunction = false; // gives a value: Function and Property Get
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    const ClassDecl *cls = nullptr; // the class it belongs to, or null
    int line = 0;
    std::vector<Param> params; // slots 1..n
    // Slots: 0 is the function's result, then the parameters, then the
    // names the body declares or assigns.
    std::unordered_map<std::u16string, int> slots;
    std::vector<std::u16string> slotNames;
    Block body;
    const Program *program = nullptr;
};

// One member name of a class: a variable, a Sub or Function, or the
// Property Get/Let/Set procedures of that name.
struct ClassMember
{
    std::u16string name; // folded
    std::u16string spelled;
    int field = -1; // the variable's index in an instance
    bool fieldPublic = false;
    bool fieldIsArray = false;
    std::vector<long> fieldBounds; // Dim a(2, 3) in the class
    const Procedure *method = nullptr;
    const Procedure *get = nullptr;
    const Procedure *let = nullptr;
    const Procedure *set = nullptr;
};

struct ClassDecl
{
    std::u16string name; // folded
    std::u16string spelled;
    int line = 0;
    std::vector<ClassMember> members;
    std::unordered_map<std::u16string, int> index; // folded name -> member
    int fieldCount = 0;
    int defaultMember = -1;
    const Procedure *initialize = nullptr;
    const Procedure *terminate = nullptr;
    std::vector<std::unique_ptr<Procedure>> procedures;
    const Program *program = nullptr;
};

struct Program
{
    std::u16string text;
    std::vector<std::u16string> lines; // without their breaks
    int firstLine = 0;                 // the host's starting line number
    unsigned long long sourceContext = 0;
    bool optionExplicit = false;
    Block global;
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassDecl>> classes;
    std::vector<std::u16string> globalNames; // declared at the top level (Dim, Const)
    std::vector<std::u16string> implicitNames; // assigned at the top level, never declared
    bool dynamic = false; // a text run by Execute, ExecuteGlobal or Eval
    ExprPtr expression; // parsed as an expression
};

std::u16string foldName(std::u16string_view name);

} // namespace orlix::vbscript
