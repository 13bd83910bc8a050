/*
 * Runs scripts as trees of statement objects over a symbol table, and binds those scripts to host
 * objects. TkqScript keeps its symbols in a sorted table, each behind a TkqCustomVariable whose
 * GetValue and SetValue give its value. Helper symbols (properties, methods, events, array and
 * string indexing) pass script values to host objects, which they reach by integer handles.
 * Statements run by recursive Execute calls. Control flow travels as pending exit, terminate,
 * break and continue flags on the owning script: a statement list stops after any child that sets
 * one, and loops clear break and continue on the way out. Procedures run their own local script
 * inside a call bracket that saves and restores the running state. Host bindings come from a
 * module list built on first use; they are tagged with a marker registrant so that Clear keeps
 * them.
 */
#include "script/kq_iinterpreter.h"

#include <algorithm>
#include <climits>
#include <set>

#include "platform/runtime/Format.h"
#include "platform/runtime/Strings.h"
#include "script/kq_iclassesrtti.h"
#include "script/kq_iconst.h"
#include "script/kq_idialogsrtti.h"
#include "script/kq_ievents.h"
#include "script/kq_iexpression.h"
#include "script/kq_iformsrtti.h"
#include "script/kq_igraphicsrtti.h"
#include "script/kq_isysrtti.h"
#include "script/kq_itools.h"

namespace {

// Restores on scope exit, also when an exception passes.
template <class F> class TFinally {
public:
    // The action is moved in and runs once, from the destructor; copying is deleted so that no
    // copy can run it a second time.
    explicit TFinally(F action) : FAction(std::move(action)) {}
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;
    ~TFinally() { FAction(); }

private:
    F FAction;
};

// Every index check in this file uses this; the message carries the index, so index 5 gives "List
// index out of bounds (5)".
[[noreturn]] void ListIndexError(Integer index) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
}

// The instance a property or event helper works on: the platform's integer conversion of the
// value (Null raises), then the handle lookup.
TObject* HelperInstance(const Variant& parentValue) {
    const Int64 handle = parentValue.AsInt64();
    // Handle 0 means nil; 0, a negative value or anything above the 32-bit range gives nullptr
    // without a lookup.
    return handle <= 0 || handle > Int64(UINT32_MAX) ? nullptr : HandleToObject(Cardinal(handle));
}

// The first code point of a UTF-8 text; 0 for an empty or malformed start.
Int64 FirstCodePoint(const String& text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return b0;
    // The lead byte sets the length: 0xF0 and up is 4 bytes, 0xE0 and up is 3, 0xC0 and up is 2,
    // and a continuation byte (0x80 to 0xBF) gives 0.
    const int length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // A lone continuation byte, or a text shorter than its lead byte promises, returns the lead
    // byte itself rather than a decoded value.
    if (length == 0 || text.size() < std::size_t(length)) return b0;
    // 0x7F >> length keeps the lead's payload bits (mask 0x1F for 2 bytes, 0x0F for 3, 0x07 for
    // 4). For "é" (C3 A9): 0xC3 & 0x1F = 3, then (3 << 6) | (0xA9 & 0x3F) = 0xE9 = 233.
    Int64 code = b0 & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

// Encodes one code point in 1 to 4 bytes, chosen by range; for example 233 gives 0xC3 0xA9 and
// 0x20AC gives three bytes, E2 82 AC.
String CodePointToUtf8(Int64 code) {
    String out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

// Ordinals stay Integer while they fit in 32 bits, so 5 becomes an Integer Variant and 5000000000
// an Int64 one.
Variant OrdinalVariant(Int64 value) {
    if (value >= INT_MIN && value <= INT_MAX) return Variant(Integer(value));
    return Variant(value);
}

// The Integer index a helper parameter holds.
Integer IndexParam(TkqCustomVariable* helper, Integer index) {
    // Param raises EListError for an index the helper lacks; the parameter's value then goes
    // through AsInteger's conversion.
    return helper->Param(index)->GetValue().AsInteger();
}

// Used for a character index outside the text and for an empty replacement character.
[[noreturn]] void CharIndexError() { throw ERangeError("Range check error"); }

} // namespace

// ---- Object references --------------------------------------------------------------------------

Variant ObjectToVariant(TObject* object) { return OrdinalVariant(Int64(ObjectToHandle(object))); }

// Null and Empty give nil before any conversion, because AsInt64 raises on Null; every other value
// goes through the handle range check.
TObject* VariantToObject(const Variant& value) {
    if (VarIsNull(value) || VarIsEmpty(value)) return nullptr;
    return HelperInstance(value);
}

// ---- TkqItemList ---------------------------------------------------------------------------------

TkqItemList::~TkqItemList() { TkqItemList::Clear(); }

void TkqItemList::Clear() {
    // Taken out first: an entry's destructor never sees itself in the list.
    std::vector<TObject*> items;
    items.swap(FItems);
    // The counter moves even when the list was already empty, so any view cached against Changes()
    // is rebuilt.
    ++FChanges;
    for (TObject* item : items)
        delete item;
}

// The list takes ownership: Clear and the destructor delete every entry. The same pointer may be
// added twice.
void TkqItemList::Add(TObject* item) {
    FItems.push_back(item);
    ++FChanges;
}

// Takes out only the first entry equal to item and does not delete it; nothing changes, not even
// the counter, when item is absent.
void TkqItemList::Remove(TObject* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (*it == item) {
            FItems.erase(it);
            ++FChanges;
            return;
        }
    }
}

TObject* TkqItemList::Items(Integer index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return FItems[std::size_t(index)];
}

// ---- TkqCustomVariable ---------------------------------------------------------------------------

TkqCustomVariable::TkqCustomVariable(const String& name, const String& typeName, TkqValueKind valueKind)
    : Name(name), ValueKind(valueKind), TypeName(typeName), UpperName(AnsiUpperCase(name)), Value(Null()) {}

void TkqCustomVariable::SetValue(const Variant& value) {
    if (IsReadOnly) return;
    Value = value;
    // The stored copy is adjusted after the assignment, so a read gives the value as the variable
    // keeps it.
    if (WrapsToInteger) KeepInteger(Value);
}

Variant TkqCustomVariable::GetValue() { return Value; }

// Display name of the declared kind: a class gives "Class " plus TypeName (for example "Class
// TForm"), an enum its type name alone, a float "Extended", and any other kind "Variant".
String TkqCustomVariable::KindText() const {
    switch (ValueKind) {
    case vkInteger:
        return "Integer";
    case vkBoolean:
        return "Boolean";
    case vkFloat:
        return "Extended";
    case vkChar:
        return "Char";
    case vkString:
        return "String";
    case vkClass:
        return "Class " + TypeName;
    case vkArray:
        return "Array";
    case vkEnum:
        return TypeName;
    default:
        return "Variant";
    }
}

TkqCustomVariable* TkqCustomVariable::Param(Integer index) const {
    // A procedure's or helper's parameters are its own list entries; an entry that is not a
    // variable is reported like an index out of range.
    auto* param = dynamic_cast<TkqCustomVariable*>(Items(index));
    if (param == nullptr) ListIndexError(index);
    return param;
}

// Counts every entry that is not an optional TkqParamItem, so an entry of another class counts as
// required; (a, b, optional c) gives 2.
Integer TkqCustomVariable::RequiredParamCount() const {
    Integer count = 0;
    for (Integer i = 0; i < Count(); ++i) {
        auto* param = dynamic_cast<TkqParamItem*>(Items(i));
        if (param == nullptr || !param->IsOptional) ++count;
    }
    return count;
}

// ---- Simple symbols -----------------------------------------------------------------------------

void TkqStringVariable::SetValue(const Variant& value) { StrValue = VarToStr(value); }

// A String value gives up its buffer instead of being copied; any other value goes through
// SetValue and VarToStr.
void TkqStringVariable::TakeValue(Variant&& value) {
    if (String* text = value.StrPtr())
        StrValue = std::move(*text);
    else
        SetValue(value);
}

Variant TkqStringVariable::GetValue() { return StrValue; }

TkqParamItem::TkqParamItem(const String& name, bool isVarParam, bool isOptional, const String& typeName,
                           TkqValueKind valueKind)
    : TkqCustomVariable(name, typeName, valueKind), DefValue(Null()), IsOptional(isOptional),
      IsVarParam(isVarParam) {}

// ---- TkqProcVariable ----------------------------------------------------------------------------

TkqProcVariable::TkqProcVariable(const String& name, const String& typeName, TkqValueKind valueKind,
                                 bool isFunction, TkqScript* parentScript)
    : TkqCustomVariable(name, typeName, valueKind), IsFunction(isFunction),
      LocalScript(new TkqScript(nullptr)) {
    // A procedure name cannot be assigned: SetValue ignores writes to a read-only symbol.
    IsReadOnly = true;
    // Names missing from the local script are looked up through the parent script (see
    // TkqScript::Find).
    LocalScript->ParentScript = parentScript;
    // A function's result lives in a local variable named "Result"; LinkedSymbol points at it so
    // that GetValue can read it after the body has run.
    if (isFunction) {
        auto* result = new TkqVariable("Result", typeName, valueKind);
        LinkedSymbol = result;
        LocalScript->Add("Result", result);
    }
}

TkqProcVariable::~TkqProcVariable() {
    // Any parameter that is also listed in the local script is taken out of it first, so deleting
    // the local script does not delete it; Clear below deletes each parameter once.
    for (Integer i = 0; i < Count(); ++i)
        LocalScript->Remove(Items(i));
    delete LocalScript;
    LocalScript = nullptr;
    // LinkedSymbol pointed into the local script, which is gone now.
    LinkedSymbol = nullptr;
    Clear();
}

namespace {

// The bracket of one call: the procedure is marked running, its local script runs with fresh
// flags (a break or continue left pending by an earlier call must not stop this one), and the
// anchor records it as the running scope; all is undone when the call ends, also by an
// exception. One small object keeps the frame of each nested call small.
class TCallBracket {
public:
    explicit TCallBracket(TkqProcVariable* proc)
        : FProc(proc), FAnchor(proc->LocalScript), FWasRunning(proc->IsRunning) {
        proc->IsRunning = true;
        // The anchor is the nearest script up the parent chain with ScopeAnchor set
        // (TkqScript::Execute sets it on the script it runs). Without an anchor, RunningScope is
        // left alone.
        while (FAnchor != nullptr && !FAnchor->ScopeAnchor)
            FAnchor = FAnchor->ParentScript;
        if (FAnchor != nullptr) {
            // Saving the previous scope lets a nested call (A calling B) hand RunningScope back to
            // A's local script when B returns.
            FSavedScope = FAnchor->RunningScope;
            FAnchor->RunningScope = proc->LocalScript;
        }
        ResetFlags(proc->LocalScript);
        proc->LocalScript->Running = true;
    }
    TCallBracket(const TCallBracket&) = delete;
    TCallBracket& operator=(const TCallBracket&) = delete;
    ~TCallBracket() {
        // The flags are cleared on the way out too, so no exit, terminate or break set inside the
        // body stays on the local script after the call.
        ResetFlags(FProc->LocalScript);
        FProc->LocalScript->Running = false;
        if (FAnchor != nullptr) FAnchor->RunningScope = FSavedScope;
        FProc->IsRunning = FWasRunning;
    }

private:
    static void ResetFlags(TkqScript* local) {
        local->ExitPending = false;
        local->TerminatePending = false;
        local->BreakPending = false;
        local->ContinuePending = false;
    }

    TkqProcVariable* FProc;
    TkqScript* FAnchor;
    TkqScript* FSavedScope = nullptr;
    bool FWasRunning;
};

} // namespace

Variant TkqProcVariable::GetValue() {
    // The depth check comes before the bracket, so a call refused for stack depth never marks the
    // procedure running.
    if (ScriptStackLow()) RaiseStackOverflow();
    {
        TCallBracket bracket(this);
        LocalScript->RootStatement->Execute();
    }
    // Result is read after the bracket has closed. A procedure, or a function without its result
    // symbol, gives Null.
    if (IsFunction && LinkedSymbol != nullptr) return LinkedSymbol->GetValue();
    return Null();
}

// Takes a snapshot by position in the local script's sorted table: string variables by their text,
// plain variables and parameters by Value, and every other entry as an Empty placeholder so that
// positions stay aligned.
std::vector<Variant> TkqProcVariable::SaveLocals() const {
    std::vector<Variant> saved;
    for (Integer i = 0; i < LocalScript->Count(); ++i) {
        TObject* entry = LocalScript->Items(i);
        if (auto* text = dynamic_cast<TkqStringVariable*>(entry))
            saved.push_back(Variant(text->StrValue));
        else if (dynamic_cast<TkqVariable*>(entry) != nullptr ||
                 dynamic_cast<TkqParamItem*>(entry) != nullptr)
            saved.push_back(static_cast<TkqCustomVariable*>(entry)->Value);
        else
            saved.push_back(Variant());
    }
    return saved;
}

// Writes back by the same positions, stopping at the shorter of table and snapshot. Each value
// lands on its own symbol only while the table holds the same entries in the same order as at
// SaveLocals.
void TkqProcVariable::RestoreLocals(const std::vector<Variant>& saved) {
    for (Integer i = 0; i < LocalScript->Count() && i < Integer(saved.size()); ++i) {
        TObject* entry = LocalScript->Items(i);
        if (auto* text = dynamic_cast<TkqStringVariable*>(entry))
            text->StrValue = VarToStr(saved[std::size_t(i)]);
        else if (dynamic_cast<TkqVariable*>(entry) != nullptr ||
                 dynamic_cast<TkqParamItem*>(entry) != nullptr)
            static_cast<TkqCustomVariable*>(entry)->Value = saved[std::size_t(i)];
    }
}

// ---- TkqPropertyHelper --------------------------------------------------------------------------

namespace {

// The instance of a published property. nil has none (a read gives Null, a write does nothing);
// a reference to an object that is gone raises, as the other members do.
TObject* PublishedInstance(const Variant& parentValue) {
    TObject* instance = HelperInstance(parentValue);
    // The Null and Empty tests come before AsInt64, which raises on Null. A non-zero reference
    // that HelperInstance could not resolve raises EInvalidCast; 0 gives nullptr without an error.
    if (instance == nullptr && !VarIsNull(parentValue) && !VarIsEmpty(parentValue) && parentValue.AsInt64() != 0)
        throw EInvalidCast("Invalid class typecast");
    return instance;
}

} // namespace

Variant TkqPropertyHelper::GetValue() {
    Variant result = Null();
    // A non-published property uses the plain lookup, so a reference that cannot be resolved
    // reaches the getter as nullptr instead of raising.
    TObject* instance = IsPublished ? PublishedInstance(ParentValue) : HelperInstance(ParentValue);
    // RTTI is asked only for a published property with a live instance; otherwise the Getter, if
    // any, supplies the value.
    PPropInfo prop = IsPublished && instance != nullptr ? GetPropInfo(instance, Name) : nullptr;
    if (prop != nullptr) {
        switch (prop->Kind()) {
        case tkChar:
            // A narrow char keeps only the low byte of the ordinal, as a one-byte String.
            result = String(1, char(GetOrdProp(instance, prop)));
            break;
        case tkWChar:
            // A wide char's ordinal comes back as its UTF-8 bytes; 233 reads as the two-byte "é".
            result = CodePointToUtf8(GetOrdProp(instance, prop));
            break;
        case tkFloat:
            result = double(GetFloatProp(instance, prop));
            break;
        case tkString:
        case tkLString:
        case tkWString:
            result = GetStrProp(instance, prop);
            break;
        case tkVariant:
            result = GetVariantProp(instance, prop);
            break;
        // Method and unknown kinds read as Null.
        case tkMethod:
        case tkUnknown:
            break;
        default:
            // Integers, enumerations, sets, classes and any other ordinal kind read through the
            // ordinal, as an Integer Variant when the value fits.
            result = OrdinalVariant(GetOrdProp(instance, prop));
            break;
        }
    } else if (Getter.Assigned()) {
        // The getter gets the upper-case member name, so one callback can serve several
        // properties.
        result = Getter(instance, ClassRef, UpperName);
    }
    // A Boolean read is normalised: any result unequal to 0 becomes True, so an ordinal 2 reads
    // True and 0 reads False.
    if (ValueKind == vkBoolean) result = Variant(result != Variant(0));
    return result;
}

void TkqPropertyHelper::SetValue(const Variant& value) {
    // A write to a read-only property is dropped without an error.
    if (IsReadOnly) return;
    TObject* instance = IsPublished ? PublishedInstance(ParentValue) : HelperInstance(ParentValue);
    if (IsPublished) {
        PPropInfo prop = instance != nullptr ? GetPropInfo(instance, Name) : nullptr;
        // A property the instance lacks, or one without a setter, is not written.
        if (prop == nullptr || !prop->IsWritable()) return;
        switch (prop->Kind()) {
        case tkChar:
        case tkWChar: {
            const String text = value.AsString();
            // No character to store: the write is ignored.
            if (text.empty()) return;
            // A narrow char stores the first byte, a wide char the first code point: "é" stores
            // 0xC3 and 233 respectively.
            SetOrdProp(instance, prop,
                       prop->Kind() == tkChar ? Int64(static_cast<unsigned char>(text[0]))
                                              : FirstCodePoint(text));
            break;
        }
        case tkFloat:
            SetFloatProp(instance, prop, value.AsExtended());
            break;
        case tkString:
        case tkLString:
            SetStrProp(instance, prop, value.AsString());
            break;
        case tkWString:
            SetStrProp(instance, prop, value.AsString());
            break;
        case tkVariant:
            SetVariantProp(instance, prop, value);
            break;
        case tkMethod:
        case tkUnknown:
            break;
        default:
            // A Boolean property gets 1 only for a value equal to True; any other value writes 0.
            if (ValueKind == vkBoolean) {
                SetOrdProp(instance, prop, value == Variant(true) ? 1 : 0);
            } else if (prop->Kind() == tkSet && VarIsArray(value)) {
                // A set literal: its elements are the members' bit values.
                Int64 mask = 0;
                // The bounds come from the array itself; for elements [1, 4] the mask is 5. Null
                // elements add nothing.
                for (Integer i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
                    const Variant element = VarArrayGet(value, {i});
                    if (!VarIsNull(element)) mask |= element.AsInt64();
                }
                SetOrdProp(instance, prop, mask);
            } else {
                // Every other ordinal kind takes the value's 64-bit integer conversion.
                SetOrdProp(instance, prop, value.AsInt64());
            }
            break;
        }
    } else if (Setter.Assigned()) {
        // As with reads, the setter gets the upper-case name and the unresolved instance as
        // nullptr.
        Setter(instance, ClassRef, UpperName, value);
    }
}

// ---- TkqMethodHelper ----------------------------------------------------------------------------

TkqMethodHelper::TkqMethodHelper(const String& signature, TkqScript* script)
    : TkqCustomHelper("", "", vkVariant) {
    // The signature is parsed into a temporary symbol. Its name and type are copied, and its
    // parameters are moved over before the temporary is destroyed, so this helper alone owns them.
    std::unique_ptr<TkqCustomVariable> parsed(ParseSignature(signature, script));
    Name = parsed->Name;
    UpperName = parsed->UpperName;
    TypeName = parsed->TypeName;
    ValueKind = parsed->ValueKind;
    IsMacro = parsed->IsMacro;
    // Always taking entry 0 moves the parameters in their declared order.
    while (parsed->Count() > 0) {
        TObject* param = parsed->Items(0);
        parsed->Remove(param);
        Add(param);
    }
    IsReadOnly = true;
    Signature = signature;
    // The array spans 0 to Count-1, one element for each parameter.
    ArgArray = VarArrayCreate({0, Count() - 1}, varVariant);
}

String TkqMethodHelper::CallName(const char* suffix) const {
    // An index property dispatches under its name plus ".GET" or ".SET", for example "ITEMS.GET";
    // a plain method dispatches under UpperName alone.
    return IsIndexProperty ? UpperName + suffix : UpperName;
}

Variant TkqMethodHelper::GetParam(Integer index) {
    // Index Count is one past the parameters and yields the value being assigned, which SetValue
    // holds in SetterValue only while the module callback runs.
    if (index == Count()) return SetterValue;
    return Param(index)->GetValue();
}

void TkqMethodHelper::SetParam(Integer index, const Variant& value) { Param(index)->SetValue(value); }

Variant TkqMethodHelper::GetValue() {
    // A Null parent is a call without an instance; any other parent goes through the handle
    // lookup.
    TObject* instance = VarIsNull(ParentValue) ? nullptr : HelperInstance(ParentValue);
    const String name = CallName(".GET");
    // RunDepth counts nested entries. Loans taken by Lend are given back only when the outermost
    // call ends, so a re-entrant call does not take back arguments the outer call still holds.
    ++RunDepth;
    TFinally leave([this] {
        if (--RunDepth == 0) GiveBackLoans();
    });
    if (ArrayCallback.Assigned()) {
        // Each call has an array of its own: a call that enters this function again while the
        // call-back runs leaves the running call's arguments alone.
        Variant args = VarArrayCreate({0, Count() - 1}, varVariant);
        for (Integer i = 0; i < Count(); ++i)
            VarArrayPut(args, Param(i)->GetValue(), {i});
        // ArgArray is left holding the arguments of the latest call.
        ArgArray = args;
        Variant result = ArrayCallback(instance, ClassRef, name, args);
        // The callback may replace args. Write-back needs a one-dimensional array and only reaches
        // var parameters inside its bounds: if the callback shrinks it to 0..1, a var parameter at
        // index 2 keeps its value.
        const Integer high =
            VarIsArray(args) && VarArrayDimCount(args) == 1 ? VarArrayHighBound(args, 1) : -1;
        const Integer low = high >= 0 ? VarArrayLowBound(args, 1) : 0;
        for (Integer i = 0; i < Count(); ++i) {
            auto* param = dynamic_cast<TkqParamItem*>(Items(i));
            if (param != nullptr && param->IsVarParam && i >= low && i <= high)
                param->SetValue(VarArrayGet(args, {i}));
        }
        return result;
    }
    if (ModuleCallback.Assigned()) {
        // A constructor member is done with its placeholder when it returns, whatever happened.
        auto* placeholder = ValueKind == vkConstructor ? dynamic_cast<TkqUnconstructed*>(instance) : nullptr;
        TFinally release([placeholder] {
            if (placeholder != nullptr && placeholder->Owner != nullptr)
                placeholder->Owner->ReleaseUnconstructed(placeholder);
        });
        // The module callback gets the helper itself and reads its arguments through GetParam.
        return ModuleCallback(instance, ClassRef, name, this);
    }
    // A method with no callback yields 0.
    return Variant(0);
}

void TkqMethodHelper::Lend(TkqCustomVariable* variable, Integer index) {
    // The caller's value is moved into the parameter slot rather than copied. A string variable's
    // text is moved out and left empty until GiveBackLoans returns it.
    Variant& slot = Param(index)->Value;
    if (auto* text = dynamic_cast<TkqStringVariable*>(variable)) {
        slot = Variant(std::move(text->StrValue));
        text->StrValue = String();
    } else {
        slot = std::move(variable->Value);
    }
    // The loan is recorded so that the value goes back to the same variable.
    FLoans.emplace_back(variable, index);
}

void TkqMethodHelper::GiveBackLoans() noexcept {
    for (const auto& [variable, index] : FLoans) {
        // The slot is reached through the list entry directly, by the index recorded at Lend.
        Variant& slot = static_cast<TkqCustomVariable*>(Items(index))->Value;
        if (auto* text = dynamic_cast<TkqStringVariable*>(variable)) {
            // If the callee left no String in the slot, the string variable keeps the empty text
            // it was left with.
            if (String* lent = slot.StrPtr()) text->StrValue = std::move(*lent);
        } else {
            variable->Value = std::move(slot);
        }
        // The slot is emptied so that the helper does not keep a second reference to the value.
        slot = Variant();
    }
    FLoans.clear();
    FirstLoanGivenUp = false;
}

void TkqMethodHelper::SetValue(const Variant& value) {
    // Outstanding loans go back before any assignment, also for a plain method, which then ignores
    // the value.
    GiveBackLoans();
    if (!IsIndexProperty) return;
    TObject* instance = VarIsNull(ParentValue) ? nullptr : HelperInstance(ParentValue);
    const String name = CallName(".SET");
    if (ArrayCallback.Assigned()) {
        // The array callback gets Count+1 elements: the index arguments, then the assigned value
        // last. A one-index property gets [index, value].
        Variant args = VarArrayCreate({0, Count()}, varVariant);
        for (Integer i = 0; i < Count(); ++i)
            VarArrayPut(args, Param(i)->GetValue(), {i});
        VarArrayPut(args, value, {Count()});
        ArrayCallback(instance, ClassRef, name, args);
    } else if (ModuleCallback.Assigned()) {
        SetterValue = value;
        // The callback reads the value as GetParam(Count); SetterValue goes back to Null when the
        // call ends, also by an exception.
        TFinally reset([this] { SetterValue = Null(); });
        ModuleCallback(instance, ClassRef, name, this);
    }
}

// ---- TkqEventHelper -----------------------------------------------------------------------------

TkqEventHelper::TkqEventHelper(const String& name, TkqCustomEventClass adapterClass)
    : TkqCustomHelper(name, "", vkString), AdapterClass(adapterClass) {}

// An event reads as an empty String; only assignment has an effect.
Variant TkqEventHelper::GetValue() { return String(); }

void TkqEventHelper::SetValue(const Variant& value) {
    TObject* instance = HelperInstance(ParentValue);
    // Assigning an event needs a live instance; an unresolved reference raises with the event's
    // name.
    if (instance == nullptr) throw EPropertyError(Format("Property %s does not exist", {Name}));
    const String text = VarToStr(value);
    // The text "0" detaches the handler by storing an empty method.
    if (text == "0") {
        SetMethodProp(instance, Name, TMethod());
        return;
    }
    // Any other text names a procedure, looked up through CallScript's parent chain; a missing
    // procedure or adapter class raises SEventError.
    auto* handler = CallScript != nullptr ? dynamic_cast<TkqProcVariable*>(CallScript->Find(text)) : nullptr;
    if (handler == nullptr || AdapterClass == nullptr) throw Exception(SEventError);
    TkqCustomEvent* adapter = AdapterClass(instance, handler);
    adapter->EventName = Name;
    // The adapter goes into CallScript's table under an empty name, so the table holds it
    // alongside the other symbols.
    CallScript->Add("", adapter);
    SetMethodProp(instance, Name, adapter->GetMethod());
}

// ---- TkqArrayHelper -----------------------------------------------------------------------------

TkqArrayHelper::TkqArrayHelper(const String& name, const String& typeName, TkqValueKind valueKind,
                               Integer paramCount)
    : TkqCustomHelper(name, typeName, valueKind) {
    // paramCount -1 declares one required index and two optional ones, so one helper serves arrays
    // of one to three dimensions; any other count declares that many required Integer indexes.
    if (paramCount == -1) {
        Add(new TkqParamItem("", false, false, "", vkInteger));
        Add(new TkqParamItem("", false, true, "", vkInteger));
        Add(new TkqParamItem("", false, true, "", vkInteger));
    } else {
        for (Integer i = 0; i < paramCount; ++i)
            Add(new TkqParamItem("", false, false, "", vkInteger));
    }
}

Variant TkqArrayHelper::GetValue() {
    // A helper with no parent array reads Null.
    if (ParentRef == nullptr) return Null();
    const Variant& array = ParentRef->Value;
    // Uses as many indexes as the array has dimensions; an array with none or with more than three
    // reads Null.
    switch (VarArrayDimCount(array)) {
    case 1:
        return VarArrayGet(array, {IndexParam(this, 0)});
    case 2:
        return VarArrayGet(array, {IndexParam(this, 0), IndexParam(this, 1)});
    case 3:
        return VarArrayGet(array, {IndexParam(this, 0), IndexParam(this, 1), IndexParam(this, 2)});
    default:
        return Null();
    }
}

void TkqArrayHelper::SetValue(const Variant& value) {
    if (ParentRef == nullptr) return;
    // Writes straight into the parent's stored Value by reference, so the array changes in place
    // and the parent's SetValue and read-only flag are not consulted.
    Variant& array = ParentRef->Value;
    switch (VarArrayDimCount(array)) {
    case 1:
        VarArrayPut(array, value, {IndexParam(this, 0)});
        break;
    case 2:
        VarArrayPut(array, value, {IndexParam(this, 0), IndexParam(this, 1)});
        break;
    case 3:
        VarArrayPut(array, value, {IndexParam(this, 0), IndexParam(this, 1), IndexParam(this, 2)});
        break;
    default:
        break;
    }
}

// ---- TkqStringHelper ----------------------------------------------------------------------------

TkqStringHelper::TkqStringHelper() : TkqCustomHelper("__StringHelper", "", vkChar) {
    // One required Integer parameter: the 1-based character index.
    Add(new TkqParamItem("", false, false, "", vkInteger));
}

namespace {

// The byte range of the character (code point) at a 1-based index; ERangeError outside the text.
void HelperCharRange(const String& text, Integer index, std::size_t& start, std::size_t& length) {
    // Indexes count characters from 1, so 0 and negative indexes raise.
    if (index < 1) CharIndexError();
    std::size_t at = 0;
    // Steps index-1 characters forward. In "aéb", index 2 starts at byte 1 and spans 2 bytes.
    // Index 4 ends at byte 4, the text's size, and raises.
    for (Integer n = 1; n < index && at < text.size(); ++n)
        at = Utf8Next(text, at);
    if (at >= text.size()) CharIndexError();
    start = at;
    length = Utf8Next(text, at) - at;
}

} // namespace

Variant TkqStringHelper::GetValue() {
    // The character comes back as a String of its bytes, so a multibyte character reads whole.
    const String text = VarToStr(ParentValue);
    std::size_t start = 0;
    std::size_t length = 0;
    HelperCharRange(text, IndexParam(this, 0), start, length);
    return text.substr(start, length);
}

// Replaces one character with the first character of the value. Assigning "xy" at index 2 of "abc"
// gives "axc"; an empty value raises.
void TkqStringHelper::SetValue(const Variant& value) {
    String text = VarToStr(ParentValue);
    std::size_t start = 0;
    std::size_t length = 0;
    HelperCharRange(text, IndexParam(this, 0), start, length);
    const String replacement = VarToStr(value);
    if (replacement.empty()) CharIndexError();
    text.replace(start, length, replacement.substr(0, Utf8Next(replacement, 0)));
    // The edited text reaches the string only through ParentRef's SetValue; without ParentRef the
    // edit is discarded.
    if (ParentRef != nullptr) ParentRef->SetValue(text);
}

// ---- TkqClassVariable ---------------------------------------------------------------------------

TkqClassVariable::TkqClassVariable(TClass classRef, const String& ancestorName)
    : TkqCustomVariable(classRef->ClassName(), classRef->ClassName(), vkClass), AncestorName(ancestorName),
      ClassRef(classRef), Members(std::make_unique<TkqItemList>()) {
    // Published properties become members first. The single optional Variant parameter added next
    // is the argument GetValue reads.
    AddPublishedProperties();
    Add(new TkqParamItem("", false, true, "", vkVariant));
}

TkqClassVariable::~TkqClassVariable() = default;

void TkqClassVariable::AddPublishedProperties() {
    TPropList props = GetPropList(ClassRef);
    // Sorted by name without regard to case; the stable sort keeps equal names in RTTI order.
    std::stable_sort(props.begin(), props.end(),
                     [](PPropInfo a, PPropInfo b) { return CompareText(a->Name, b->Name) < 0; });
    for (PPropInfo prop : props) {
        TkqValueKind kind = vkInteger;
        String typeName;
        switch (prop->Kind()) {
        case tkMethod:
            // Method-kind (event) properties are left out; events come in through AddEvent.
            continue;
        case tkChar:
        case tkWChar:
            kind = vkChar;
            break;
        case tkEnumeration:
            typeName = prop->PropType->Name;
            // An enumeration named Boolean or bool becomes vkBoolean, so property reads and writes
            // normalise it to True and False.
            kind = SameText(typeName, "Boolean") || SameText(typeName, "bool") ? vkBoolean : vkEnum;
            break;
        case tkFloat:
            kind = vkFloat;
            break;
        case tkString:
        case tkLString:
        case tkWString:
            kind = vkString;
            break;
        case tkSet:
            kind = vkEnum;
            typeName = prop->PropType->Name;
            break;
        case tkClass:
            kind = vkClass;
            // A class-typed property takes its class's own name when RTTI has the class, else the
            // type's name.
            typeName = prop->PropType->ClassType != nullptr ? prop->PropType->ClassType->ClassName()
                                                            : prop->PropType->Name;
            break;
        case tkVariant:
            kind = vkVariant;
            break;
        // Integers and every other remaining kind become vkInteger.
        default:
            kind = vkInteger;
            break;
        }
        auto* helper = new TkqPropertyHelper(prop->Name, typeName, kind);
        helper->IsPublished = true;
        helper->ClassRef = ClassRef;
        Members->Add(helper);
    }
}

Variant TkqClassVariable::GetValue() {
    TkqCustomVariable* castArg = Param(0);
    // With an argument, the call returns that argument unchanged.
    Variant result = castArg->GetValue();
    if (VarIsNull(result)) {
        // Without one (Null), a placeholder of ClassRef is created and kept here, and its handle
        // is returned; a constructor member releases it when it returns (see
        // TkqMethodHelper::GetValue).
        FUnconstructed.push_back(std::make_unique<TkqUnconstructed>(ClassRef));
        FUnconstructed.back()->Owner = this;
        result = ObjectToVariant(FUnconstructed.back().get());
    }
    // The argument is reset so that the next call without one is not taken as a call with the
    // previous value.
    castArg->SetValue(Null());
    return result;
}

void TkqClassVariable::ReleaseUnconstructed(TkqUnconstructed* placeholder) {
    // The search starts at the newest placeholder, the one the innermost call is most likely to
    // release; an unknown pointer is ignored.
    for (auto it = FUnconstructed.rbegin(); it != FUnconstructed.rend(); ++it)
        if (it->get() == placeholder) {
            // std::next(it).base() is the forward iterator to the same element that it refers to.
            FUnconstructed.erase(std::next(it).base());
            return;
        }
}

TkqMethodHelper* TkqClassVariable::AddMethod(const String& signature, const TkqModuleCallback& callBack) {
    // The signature is parsed against OwnerScript so that its type names resolve there.
    auto* helper = new TkqMethodHelper(signature, OwnerScript);
    helper->ModuleCallback = callBack;
    helper->ClassRef = ClassRef;
    Members->Add(helper);
    return helper;
}

TkqMethodHelper* TkqClassVariable::AddConstructor(const String& signature,
                                                  const TkqModuleCallback& callBack) {
    // Skips leading blanks and the name and keeps the rest: "  Create(AOwner: TComponent)" becomes
    // "function(AOwner: TComponent): Constructor", and a bare "Create" becomes "function:
    // Constructor".
    std::size_t start = 0;
    while (start < signature.size() && static_cast<unsigned char>(signature[start]) <= ' ')
        ++start;
    std::size_t end = start;
    while (end < signature.size() && static_cast<unsigned char>(signature[end]) > ' ' &&
           signature[end] != '(')
        ++end;
    return AddMethod("function" + signature.substr(end) + ": Constructor", callBack);
}

TkqPropertyHelper* TkqClassVariable::AddProperty(const String& name, const String& typeName,
                                                 const TkqGetValueProc& getter,
                                                 const TkqSetValueProc& setter) {
    // The kind comes from the type name as the owner script resolves it; the property is read-only
    // exactly when no setter is given.
    auto* helper = new TkqPropertyHelper(name, typeName, KindOfTypeName(typeName, OwnerScript));
    helper->ClassRef = ClassRef;
    helper->Getter = getter;
    helper->Setter = setter;
    helper->IsReadOnly = !setter.Assigned();
    Members->Add(helper);
    return helper;
}

TkqMethodHelper* TkqClassVariable::AddIndexProperty(const String& name, const String& paramTypes,
                                                    const String& typeName, const TkqModuleCallback& callBack,
                                                    bool isReadOnly) {
    TStringList types;
    // Builds one parameter per comma item, named p0, p1 and so on: name "Items", types "Integer"
    // and result "String" give "function Items(p0: Integer): String".
    types.SetCommaText(paramTypes);
    String signature = "function " + name + "(";
    for (Integer i = 0; i < types.GetCount(); ++i) {
        if (i > 0) signature += "; ";
        signature += "p" + IntToStr(i) + ": " + types.GetStrings(i);
    }
    signature += "): " + typeName;
    TkqMethodHelper* helper = AddMethod(signature, callBack);
    helper->IsReadOnly = isReadOnly;
    // Marks the helper as an index property, so GetValue dispatches under ".GET" and assignment
    // under ".SET" instead of being ignored.
    helper->IsIndexProperty = true;
    return helper;
}

TkqMethodHelper* TkqClassVariable::AddDefaultProperty(const String& name, const String& paramTypes,
                                                      const String& typeName,
                                                      const TkqModuleCallback& callBack, bool isReadOnly) {
    TkqMethodHelper* helper = AddIndexProperty(name, paramTypes, typeName, callBack, isReadOnly);
    // Descendants copy this pointer only when AddClass adds them.
    DefaultProperty = helper;
    return helper;
}

TkqEventHelper* TkqClassVariable::AddEvent(const String& name, TkqCustomEventClass adapterClass) {
    // The event is attached later, when the script assigns a procedure name to it.
    auto* helper = new TkqEventHelper(name, adapterClass);
    helper->ClassRef = ClassRef;
    Members->Add(helper);
    return helper;
}

// Linear search by case-insensitive name over this class's own members; the first match wins.
TkqCustomVariable* TkqClassVariable::FindOwnMember(const String& name) const {
    for (Integer i = 0; i < Members->Count(); ++i) {
        auto* member = dynamic_cast<TkqCustomVariable*>(Members->Items(i));
        if (member != nullptr && AnsiSameText(member->Name, name)) return member;
    }
    return nullptr;
}

TkqCustomVariable* TkqClassVariable::FindMember(const String& name) const {
    // A chain of ancestor names may lead back to a class already searched; each is searched once.
    std::set<const TkqClassVariable*> visited;
    // The visited set stops an ancestor chain that loops, such as A naming B and B naming A.
    for (const TkqClassVariable* cls = this; cls != nullptr && visited.insert(cls).second;) {
        if (TkqCustomVariable* member = cls->FindOwnMember(name)) return member;
        // Ancestors are resolved by name through OwnerScript's chain; a class without an owner
        // script ends the search.
        cls = cls->OwnerScript != nullptr ? cls->OwnerScript->FindClass(cls->AncestorName) : nullptr;
    }
    return nullptr;
}

// ---- TkqStatement -------------------------------------------------------------------------------

TkqStatement::TkqStatement(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : OwnerScript(script), StmtPos(stmtPos), StmtUnit(stmtUnit) {}

TkqStatement* TkqStatement::SoleStatement() const {
    if (ScriptStackLow()) RaiseStackOverflow();
    // Gives the child only when there is exactly one and it is a statement; zero or several
    // children, or one non-statement child, give nullptr.
    return Count() == 1 ? dynamic_cast<TkqStatement*>(Items(0)) : nullptr;
}

void TkqStatement::Execute() {
    // Nested statements recurse: deep nesting reached deep in a run ends in the script error.
    if (ScriptStackLow()) RaiseStackOverflow();
    for (std::size_t i = 0;; ++i) {
        // The children are cached as statements and rebuilt whenever the change counter differs. A
        // child added or removed during the run is seen at the next step, and i goes on from its
        // place in the new list.
        if (FRunChanges != Changes()) {
            FRunChanges = Changes();
            FRun.resize(std::size_t(Count()));
            for (Integer e = 0; e < Count(); ++e)
                FRun[std::size_t(e)] = dynamic_cast<TkqStatement*>(Items(e));
        }
        if (i >= FRun.size()) return;
        // Terminate is checked before each child, so a stop requested during one child skips the
        // rest.
        if (OwnerScript->TerminatePending) return;
        // A child that is not a statement raises as an index error at its position.
        if (FRun[i] == nullptr) ListIndexError(Integer(i));
        FRun[i]->Execute();
        // The flag stays set for the enclosing loop, procedure or script to act on.
        if (OwnerScript->BreakPending || OwnerScript->ContinuePending || OwnerScript->ExitPending) return;
    }
}

TkqStatement* TkqStatement::Statement(Integer index) const {
    // Typed access to a child; a non-statement entry raises the same error as an index out of
    // range.
    auto* statement = dynamic_cast<TkqStatement*>(Items(index));
    if (statement == nullptr) ListIndexError(index);
    return statement;
}


// ---- Statement classes ---------------------------------------------------------------------------

namespace {

// Continue does not end a loop: each loop clears it and goes on to its next turn.
bool LoopEnds(TkqScript* script) { return script->BreakPending || script->ExitPending; }

bool IsTrue(TkqCustomExpression* condition) {
    // A missing condition (an empty test of a three-part for) holds.
    return condition == nullptr || condition->IsTrue();
}

} // namespace

TkqAssignmentStmt::TkqAssignmentStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqAssignmentStmt::~TkqAssignmentStmt() = default;

void TkqAssignmentStmt::ResolveShortcuts() {
    // A plain designator is bypassed in favour of its variable, and a source with a lone operand
    // in favour of that operand, so Execute works on the symbols directly.
    TargetSymbol = Target.get();
    if (dynamic_cast<TkqVariableDesignator*>(Target.get()) != nullptr && Target->LinkedSymbol != nullptr)
        TargetSymbol = Target->LinkedSymbol;
    SourceSymbol = Source.get();
    if (Source != nullptr)
        if (TkqCustomVariable* lone = LoneOperand(Source.get())) SourceSymbol = lone;
    // A plain assignment stores the source's value as it is: a call taking the target's text
    // may build that value in the target's buffer.
    if (ClassType() == TkqAssignmentStmt::StaticClass()) MarkCallReplacingTarget(Source.get(), TargetSymbol);
}

Variant TkqAssignmentStmt::Compute(TkqCustomVariable*, TkqCustomVariable* source) {
    // A plain assignment ignores the target and takes the source's value.
    return source->GetValue();
}

void TkqAssignmentStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // The shortcuts are resolved on the first run, once the designators are complete.
    if (TargetSymbol == nullptr || SourceSymbol == nullptr) ResolveShortcuts();
    // TakeValue lets a string target take the new String's buffer instead of copying it.
    TargetSymbol->TakeValue(Compute(TargetSymbol, SourceSymbol));
}

namespace {

// A symbol that holds its value in Value (a string variable in StrValue) and reads it without
// side effects.
bool IsPlainValue(TkqCustomVariable* symbol, bool constantsToo) {
    // Exact class tests only: procedures, helpers and other subclasses are left out because their
    // GetValue may run code. Constants are allowed only where constantsToo is set (for sources).
    const TClass cls = symbol->ClassType();
    return cls == TkqVariable::StaticClass() || cls == TkqParamItem::StaticClass() ||
           cls == TkqStringVariable::StaticClass() || (constantsToo && cls == TkqOperandNode::StaticClass());
}

// Addition of two whole numbers (Integer or Int64) into the target. Into a variable declared
// Integer by the Integer rule (the low 32 bits of the sum); else by the Variant rules: an Int64
// beside an Int64, else an Integer while the sum fits. False, leaving the target alone, for
// other values and for a Variant sum beyond the Int64 range (the Variant rules give a Double).
[[gnu::always_inline]] inline bool AddWholeInPlace(Variant& target, const Variant& source, bool wrapsToInteger) {
    // Fast path for operands that BothIntegers accepts: the sum is built once in 64 bits.
    if (BothIntegers(target, source)) {
        const Int64 sum = target.AsInt64() + source.AsInt64();
        target = wrapsToInteger ? Variant(LowInteger(sum)) : WholeOfIntegers(sum);
        return true;
    }
    const TVarType left = target.VType();
    const TVarType right = source.VType();
    // A String, Double or any other type returns false, and the caller falls back to the general
    // path.
    if ((left != varInteger && left != varInt64) || (right != varInteger && right != varInt64)) return false;
    if (wrapsToInteger) {
        // Under the Integer rule 2147483647 + 1 keeps the low 32 bits and gives -2147483648.
        target = Variant(LowInteger(WrappingAdd(target.AsInt64(), source.AsInt64())));
        return true;
    }
    Int64 sum = 0;
    // An Int64 overflow returns false so that the general Variant rules decide the result.
    if (__builtin_add_overflow(target.AsInt64(), source.AsInt64(), &sum)) return false;
    // 2 + 3 stays an Integer 5; 2147483647 + 1 with both Integer gives an Int64 2147483648; an
    // Int64 operand always gives an Int64.
    if (left == varInt64 || right == varInt64 || sum != Int64(Integer(sum)))
        target = Variant(sum);
    else
        target = Variant(Integer(sum));
    return true;
}

// The text a plain symbol holds; nullptr when it holds no String.
const String* PlainText(TkqCustomVariable* symbol) {
    if (auto* text = dynamic_cast<TkqStringVariable*>(symbol)) return &text->StrValue;
    // A non-string symbol yields its Value's String only when Value holds one.
    return symbol->Value.StrPtr();
}

} // namespace

void TkqAssignPlusStmt::ResolveShortcuts() {
    TkqAssignmentStmt::ResolveShortcuts();
    // In-place work needs plain symbols on both sides; a constant may be the source but never the
    // target.
    FInPlace = TargetSymbol != nullptr && SourceSymbol != nullptr && IsPlainValue(TargetSymbol, false) &&
               IsPlainValue(SourceSymbol, true);
    FStringTarget = FInPlace ? dynamic_cast<TkqStringVariable*>(TargetSymbol) : nullptr;
}

void TkqAssignPlusStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    if (TargetSymbol == nullptr || SourceSymbol == nullptr) ResolveShortcuts();
    // A string variable stores any value, also when read-only.
    if (FStringTarget != nullptr) {
        // Appends the source's text into the target's buffer without building a new String; a
        // non-text source falls through to the general path.
        if (const String* tail = PlainText(SourceSymbol)) {
            FStringTarget->StrValue.append(*tail);
            return;
        }
    } else if (FInPlace && !TargetSymbol->IsReadOnly) {
        Variant& target = TargetSymbol->Value;
        // A Variant holding a String appends in place, as long as the source holds text too.
        if (String* text = target.StrPtr()) {
            if (const String* tail = PlainText(SourceSymbol)) {
                text->append(*tail);
                return;
            }
        } else if (AddWholeInPlace(target, SourceSymbol->Value, TargetSymbol->WrapsToInteger)) {
            return;
        }
    }
    // Every case the fast paths decline goes through Compute and TakeValue.
    TargetSymbol->TakeValue(Compute(TargetSymbol, SourceSymbol));
}

Variant TkqAssignPlusStmt::Compute(TkqCustomVariable* target, TkqCustomVariable* source) {
    const Variant left = target->GetValue();
    const Variant right = source->GetValue();
    // A target declared Integer wraps when both values are whole numbers; everything else follows
    // Variant addition.
    if (target->WrapsToInteger && BothWhole(left, right)) return Variant(WrappingAdd(left.AsInt64(), right.AsInt64()));
    return left + right;
}

Variant TkqAssignMinusStmt::Compute(TkqCustomVariable* target, TkqCustomVariable* source) {
    const Variant left = target->GetValue();
    const Variant right = source->GetValue();
    // Subtraction wraps the same way for Integer targets, else goes through SubtractValues.
    if (target->WrapsToInteger && BothWhole(left, right))
        return Variant(WrappingSubtract(left.AsInt64(), right.AsInt64()));
    return SubtractValues(left, right);
}

Variant TkqAssignMulStmt::Compute(TkqCustomVariable* target, TkqCustomVariable* source) {
    const Variant left = target->GetValue();
    const Variant right = source->GetValue();
    // Multiplication wraps the same way for Integer targets, else goes through MultiplyValues.
    if (target->WrapsToInteger && BothWhole(left, right))
        return Variant(WrappingMultiply(left.AsInt64(), right.AsInt64()));
    return MultiplyValues(left, right);
}

Variant TkqAssignDivStmt::Compute(TkqCustomVariable* target, TkqCustomVariable* source) {
    const Variant left = target->GetValue();
    // Division has no wrapping path: it always uses Variant division.
    return left / source->GetValue();
}

TkqCallStmt::TkqCallStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqCallStmt::~TkqCallStmt() = default;

void TkqCallStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    if (Modifier.empty()) {
        // Without a modifier this is a call whose value is discarded; WantsResult tells the target
        // so.
        Target->WantsResult = false;
        Target->GetValue();
        return;
    }
    // A plain variable holding a whole number steps in place.
    if (FStep == 0) {
        // Set up once: "-" steps by -1 and any other modifier by +1. Only a bare variable
        // designator over a plain variable gets the in-place shortcut.
        FStep = Modifier == "-" ? -1 : 1;
        TkqCustomVariable* variable = Target->LinkedSymbol;
        if (variable != nullptr && Target->ClassType() == TkqVariableDesignator::StaticClass() &&
            IsPlainValue(variable, false))
            FStepVariable = variable;
    }
    // On an Integer 5, a step of +1 leaves 6 in the variable's Value without a read through the
    // designator.
    if (FStepVariable != nullptr && !FStepVariable->IsReadOnly &&
        AddWholeInPlace(FStepVariable->Value, Variant(FStep), FStepVariable->WrapsToInteger))
        return;
    const Variant value = Target->GetValue();
    // Otherwise the step reads and writes through the designator, adding or subtracting Variant 1.
    Target->SetValue(FStep < 0 ? value - Variant(1) : value + Variant(1));
}

TkqIfStmt::TkqIfStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit),
      ElseBranch(std::make_unique<TkqStatement>(script, stmtPos, stmtUnit)) {}

TkqIfStmt::~TkqIfStmt() = default;

void TkqIfStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // The children form the then branch. ElseBranch always exists and may be empty, and a missing
    // condition counts as true.
    if (IsTrue(Condition.get()))
        TkqStatement::Execute();
    else
        ElseBranch->Execute();
}

TkqCaseSelector::TkqCaseSelector(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqCaseSelector::~TkqCaseSelector() = default;

TkqCaseStmt::TkqCaseStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit),
      ElseBranch(std::make_unique<TkqStatement>(script, stmtPos, stmtUnit)) {}

TkqCaseStmt::~TkqCaseStmt() = default;

void TkqCaseStmt::Execute() {
    // The selector is evaluated once, before the line notification.
    const Variant value = Selector->GetValue();
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    for (Integer i = 0; i < Count(); ++i) {
        auto* selector = dynamic_cast<TkqCaseSelector*>(Items(i));
        // The first selector whose Values contain the value runs, and later selectors are not
        // tried.
        if (selector != nullptr && selector->Values != nullptr && selector->Values->Contains(value)) {
            selector->Execute();
            // In switch form, a break inside the chosen branch ends only the switch; the flag is
            // cleared here so an enclosing loop goes on.
            if (IsSwitch) OwnerScript->BreakPending = false;
            return;
        }
    }
    ElseBranch->Execute();
    if (IsSwitch) OwnerScript->BreakPending = false;
}

TkqRepeatStmt::TkqRepeatStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqRepeatStmt::~TkqRepeatStmt() = default;

void TkqRepeatStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    for (;;) {
        // The body always runs at least once.
        TkqStatement::Execute();
        if (LoopEnds(OwnerScript)) break;
        OwnerScript->ContinuePending = false;
        // With InvertCondition false the loop ends once the condition holds; with it true, once
        // the condition fails. Continue is cleared first so the test still runs.
        if (IsTrue(Condition.get()) != InvertCondition) break;
    }
    OwnerScript->BreakPending = false;
}

TkqWhileStmt::TkqWhileStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqWhileStmt::~TkqWhileStmt() = default;

void TkqWhileStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // The single body statement is fetched once before the loop.
    TkqStatement* const body = SoleStatement();
    while (IsTrue(Condition.get())) {
        RunBody(body);
        if (LoopEnds(OwnerScript)) break;
        OwnerScript->ContinuePending = false;
    }
    // Break is cleared so that it does not reach an enclosing loop; exit stays set for the
    // procedure.
    OwnerScript->BreakPending = false;
}

TkqForStmt::TkqForStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqForStmt::~TkqForStmt() = default;

namespace {

// A bound of a counting loop as the Integer its counter takes: a whole number's low 32 bits,
// as a variable declared Integer keeps them.
Integer LoopBound(const Variant& value) {
    // An Int64 bound of 4294967297 gives 1.
    return value.VType() == varInt64 ? LowInteger(value.AsInt64()) : value.AsInteger();
}

} // namespace

void TkqForStmt::Execute() {
    // Both bounds are evaluated once, before the line notification.
    const Int64 first = LoopBound(StartValue->GetValue());
    const Int64 last = LoopBound(EndValue->GetValue());
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // The number of turns is fixed here; the body cannot change it.
    const Int64 turns = Downward ? first - last + 1 : last - first + 1;
    const Int64 step = Downward ? -1 : 1;
    Int64 counter = first;
    TkqStatement* const body = SoleStatement();
    for (Int64 turn = 0; turn < turns; ++turn, counter += step) {
        // The counter is written straight into Value, bypassing SetValue. A body that changes the
        // loop variable changes neither the counter nor the number of turns.
        LoopVariable->Value = Variant(Integer(counter));
        RunBody(body);
        if (LoopEnds(OwnerScript)) break;
        OwnerScript->ContinuePending = false;
    }
    OwnerScript->BreakPending = false;
}

TkqVbForStmt::TkqVbForStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqVbForStmt::~TkqVbForStmt() = default;

void TkqVbForStmt::Execute() {
    Variant current = StartValue->GetValue();
    const Variant last = EndValue->GetValue();
    const Variant step = StepValue != nullptr ? StepValue->GetValue() : Variant(1);
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // A step of 0 counts as upward.
    const bool downward = step < Variant(0);
    // The end is tested before each turn against the running value: 1 to 10 step 3 runs with 1, 4,
    // 7 and 10.
    while (downward ? current >= last : current <= last) {
        // current is kept apart from the variable, so a body that assigns the loop variable does
        // not change the next value.
        LoopVariable->Value = current;
        TkqStatement::Execute();
        if (LoopEnds(OwnerScript)) break;
        OwnerScript->ContinuePending = false;
        current = current + step;
    }
    OwnerScript->BreakPending = false;
}

TkqCppForStmt::TkqCppForStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit),
      InitPart(std::make_unique<TkqStatement>(script, stmtPos, stmtUnit)),
      StepPart(std::make_unique<TkqStatement>(script, stmtPos, stmtUnit)) {}

TkqCppForStmt::~TkqCppForStmt() = default;

void TkqCppForStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    // The init part runs once; a terminate it requests is honoured before the condition is tested.
    InitPart->Execute();
    if (OwnerScript->TerminatePending) return;
    TkqStatement* const body = SoleStatement();
    TkqStatement* const step = StepPart->SoleStatement();
    // A missing condition loops until break, exit or terminate.
    while (IsTrue(Condition.get())) {
        RunBody(body);
        if (LoopEnds(OwnerScript)) break;
        OwnerScript->ContinuePending = false;
        // The step runs after continue is cleared, so continue skips the rest of the body but not
        // the step.
        StepPart->RunBody(step);
    }
    OwnerScript->BreakPending = false;
}

TkqTryStmt::TkqTryStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit),
      HandlerPart(std::make_unique<TkqStatement>(script, stmtPos, stmtUnit)) {}

TkqTryStmt::~TkqTryStmt() = default;

void TkqTryStmt::Execute() {
    NotifyRunLine();
    if (OwnerScript->TerminatePending) return;
    if (IsExcept) {
        try {
            // Every exception leaving the protected part is caught and dropped once the handler
            // part has run.
            TkqStatement::Execute();
        } catch (...) {
            HandlerPart->Execute();
        }
        return;
    }
    // The finally part runs whole: the pending exit, break or continue of the protected part
    // is held back while it runs and comes back afterwards, together with any the finally
    // part sets itself.
    auto runFinally = [this] {
        TkqScript* script = OwnerScript;
        const bool exitPending = script->ExitPending;
        const bool breakPending = script->BreakPending;
        const bool continuePending = script->ContinuePending;
        script->ExitPending = false;
        script->BreakPending = false;
        script->ContinuePending = false;
        HandlerPart->Execute();
        // Flags are OR-ed back: an exit in the protected part still takes effect after the finally
        // part, and a break set by the finally part is kept too.
        script->ExitPending = script->ExitPending || exitPending;
        script->BreakPending = script->BreakPending || breakPending;
        script->ContinuePending = script->ContinuePending || continuePending;
    };
    try {
        TkqStatement::Execute();
    } catch (...) {
        // The finally part also runs when an exception passes, and the exception is then rethrown
        // unchanged.
        runFinally();
        throw;
    }
    runFinally();
}

// Only the flag is set: the enclosing statement list stops after this child, and the innermost
// loop clears it.
void TkqBreakStmt::Execute() { OwnerScript->BreakPending = true; }

// The enclosing list stops after this child; the loop clears the flag and goes on to its next
// turn.
void TkqContinueStmt::Execute() { OwnerScript->ContinuePending = true; }

// The flag stops every enclosing list up to the procedure's or script's root, since loops never
// clear it.
void TkqExitStmt::Execute() { OwnerScript->ExitPending = true; }

TkqWithStmt::TkqWithStmt(TkqScript* script, const String& stmtPos, const String& stmtUnit)
    : TkqStatement(script, stmtPos, stmtUnit) {}

TkqWithStmt::~TkqWithStmt() = default;

void TkqWithStmt::Execute() {
    TkqStatement::Execute();
    // The body runs first; only then is Target read and its value stored into WithVariable.
    const Variant value = Target->GetValue();
    if (WithVariable != nullptr) WithVariable->SetValue(value);
}

// ---- Binding modules ----------------------------------------------------------------------------

namespace {

// Where a host's module goes in the list: behind the engine's modules for the language, the
// class library, graphics and forms.
std::size_t HostModulesAt = 0;

} // namespace

std::vector<TkqRTTIModuleClass>& GetRTTIModuleClasses() {
    // The list is allocated once, on the first call, and is not deleted here.
    static auto* classes = new std::vector<TkqRTTIModuleClass>();
    // The engine starts with its first use of the list: its binding units list their modules
    // (each of them re-enters here and finds the start under way).
    static bool started = false;
    if (!started) {
        // The flag is set before registering, so each binding unit's call back into this function
        // returns the list being built.
        started = true;
        RegisterSysRTTI();
        RegisterClassesRTTI();
        RegisterGraphicsRTTI();
        RegisterFormsRTTI();
        // Host modules go in here, in front of the dialog modules and any module listed later.
        HostModulesAt = classes->size();
        RegisterDialogsRTTI();
    }
    return *classes;
}

void ListRTTIModuleClass(bool& listed, TkqRTTIModuleClass moduleClass) {
    // The list is fetched before the flag test, so the engine's own modules are always listed
    // first.
    std::vector<TkqRTTIModuleClass>& classes = GetRTTIModuleClasses();
    // The caller's flag makes a second listing of the same module do nothing.
    if (listed) return;
    listed = true;
    classes.push_back(moduleClass);
}

void AddRTTIModuleClass(TkqRTTIModuleClass moduleClass) {
    std::vector<TkqRTTIModuleClass>& classes = GetRTTIModuleClasses();
    // Each insert moves the point one place on, so hosts keep their order: the first goes to
    // position N, the next to N+1.
    const std::size_t at = std::min(HostModulesAt, classes.size());
    classes.insert(classes.begin() + std::ptrdiff_t(at), moduleClass);
    ++HostModulesAt;
}

TObject* BindingRegistrant() {
    // A unique address used only as a tag for binding symbols; it is never deleted.
    static TObject* const marker = new TObject();
    return marker;
}

// ---- TkqScript ----------------------------------------------------------------------------------

KOV_PUBLISHED(TkqScript) {
    // Publishes the script's lines, syntax type and event properties under these names.
    RegisterTypeName<TkqGetUnitEvent>("TkqGetUnitEvent");
    RegisterTypeName<TkqRunLineEvent>("TkqRunLineEvent");
    Property("Lines", &TkqScript::GetLines, &TkqScript::SetLines);
    Property("SyntaxType", &TkqScript::GetSyntaxType, &TkqScript::SetSyntaxType);
    Property("OnGetUnit", &TkqScript::OnGetUnit);
    Property("OnGetILUnit", &TkqScript::OnGetILUnit);
    Property("OnRunLine", &TkqScript::OnRunLine);
}

TkqScript::TkqScript(TComponent* owner)
    : TComponent(owner), Symbols(std::make_unique<TStringList>()),
      RootStatement(std::make_unique<TkqStatement>(this, "", "")),
      StatementLines(std::make_unique<TStringList>()), FLines(std::make_unique<TStringList>()),
      FSyntaxType("PascalScript") {
    // Sorted for binary search, with duplicates accepted: modules and adapters all go in under "",
    // and other names may repeat.
    Symbols->SetSorted(true);
    Symbols->SetDuplicates(dupAccept);
}

TkqScript::~TkqScript() {
    // Clear frees the script's own symbols and RemoveRTTI the bindings; the loop below frees
    // whatever remains, from the end.
    Clear();
    RemoveRTTI();
    // Whatever the binding modules left behind goes with the table.
    while (Symbols->GetCount() > 0)
        FreeEntry(Symbols->GetCount() - 1);
}

void TkqScript::Add(const String& name, TObject* object) {
    // A symbol takes the current registrant tag: the binding marker while AddRTTI runs, nullptr
    // otherwise unless set by other code.
    if (auto* symbol = dynamic_cast<TkqCustomVariable*>(object)) symbol->Registrant = CurrentRegistrant;
    Symbols->AddObject(name, object);
}

Integer TkqScript::Count() const { return Symbols->GetCount(); }

TObject* TkqScript::Items(Integer index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return Symbols->GetObjects(index);
}

void TkqScript::Remove(TObject* object) {
    const Integer index = Symbols->IndexOfObject(object);
    if (index >= 0) Symbols->Delete(index);
}

TkqCustomVariable* TkqScript::FindLocal(const String& name) const {
    Integer index = 0;
    // A name maps to a symbol only when its entry is a variable of some kind; modules and other
    // objects found by name give nullptr.
    if (!Symbols->Find(name, index)) return nullptr;
    return dynamic_cast<TkqCustomVariable*>(Symbols->GetObjects(index));
}

TkqCustomVariable* TkqScript::Find(const String& name) const {
    // Inner scripts are searched first, so a local name hides the same name in a parent.
    for (const TkqScript* script = this; script != nullptr; script = script->ParentScript)
        if (TkqCustomVariable* symbol = script->FindLocal(name)) return symbol;
    return nullptr;
}

TkqClassVariable* TkqScript::FindClass(const String& name) const {
    return dynamic_cast<TkqClassVariable*>(Find(name));
}

void TkqScript::FreeEntry(Integer index) {
    TObject* object = Symbols->GetObjects(index);
    Symbols->Delete(index);
    // The entry leaves the table before it is deleted, so its destructor never finds itself there.
    delete object;
}

void TkqScript::Clear() {
    // The index moves on only past a kept entry, because FreeEntry shifts the following entries
    // down.
    for (Integer i = 0; i < Symbols->GetCount();) {
        TObject* object = Symbols->GetObjects(i);
        auto* symbol = dynamic_cast<TkqCustomVariable*>(object);
        // Modules and symbols tagged with the binding marker survive; everything else the script
        // declared is freed.
        const bool keep = dynamic_cast<TkqRTTIModule*>(object) != nullptr ||
                          (symbol != nullptr && symbol->Registrant == BindingRegistrant());
        if (keep)
            ++i;
        else
            FreeEntry(i);
    }
    RootStatement->Clear();
    StatementLines->Clear();
    LastErrorPos.clear();
    LastErrorText.clear();
    LastErrorUnit.clear();
}

void TkqScript::ClearItems(TObject* owner) {
    // Frees only the entries registered by owner, then drops all statements and line records.
    RemoveItems(owner);
    RootStatement->Clear();
    StatementLines->Clear();
}

void TkqScript::RemoveItems(TObject* owner) {
    // Runs from the end so that deleting entry i does not shift the entries still to be visited.
    for (Integer i = Symbols->GetCount() - 1; i >= 0; --i) {
        // Freeing a symbol never removes other entries of this table, but stay in range anyway.
        if (i >= Symbols->GetCount()) continue;
        auto* symbol = dynamic_cast<TkqCustomVariable*>(Symbols->GetObjects(i));
        if (symbol != nullptr && symbol->Registrant == owner) FreeEntry(i);
    }
}

void TkqScript::AddType(const String& name, TkqValueKind kind) {
    // The first name wins: a known name is skipped without an error.
    if (!NameKnown(name)) Add(name, new TkqTypeVariable(name, name, kind));
}

TkqClassVariable* TkqScript::AddClass(TClass classRef, const String& ancestorName) {
    // nil or an already known class name gives nullptr and adds nothing.
    if (classRef == nullptr || NameKnown(classRef->ClassName())) return nullptr;
    auto* description = new TkqClassVariable(classRef, ancestorName);
    description->OwnerScript = this;
    Add(classRef->ClassName(), description);
    // The default property is inherited as it stands now; one added to the ancestor later is not
    // copied.
    if (TkqClassVariable* ancestor = FindClass(ancestorName))
        description->DefaultProperty = ancestor->DefaultProperty;
    return description;
}

void TkqScript::AddConst(const String& name, const String& typeName, const Variant& value) {
    if (NameKnown(name)) return;
    auto* constant = new TkqVariable(name, typeName, KindOfTypeName(typeName, this));
    // The value is set before the constant becomes read-only, since SetValue ignores writes to
    // read-only symbols.
    constant->SetValue(value);
    constant->IsReadOnly = true;
    Add(name, constant);
}

void TkqScript::AddVariable(const String& name, const String& typeName, const Variant& value) {
    if (NameKnown(name)) return;
    auto* variable = new TkqVariable(name, typeName, KindOfTypeName(typeName, this));
    variable->SetValue(value);
    Add(name, variable);
}

void TkqScript::AddObject(const String& name, TObject* object) {
    // A nil object is stored under an empty class name with nil's handle.
    AddVariable(name, object != nullptr ? object->ClassName() : String(), ObjectToVariant(object));
}

void TkqScript::AddEnumValues(const String& typeName, const String& names, bool asSet) {
    // The type symbol is added without the NameKnown check used by the other Add methods.
    Add(typeName, new TkqVariable(typeName, typeName, vkEnum));
    TStringList list;
    list.SetCommaText(names);
    for (Integer i = 0; i < list.GetCount(); ++i) {
        const String name = Trim(list.GetStrings(i));
        auto* element = new TkqVariable(name, typeName, vkEnum);
        // A set has one bit per element; past the width of an integer no bit is left.
        element->SetValue(asSet ? (i < 63 ? OrdinalVariant(Int64(1) << i) : Variant(Int64(0))) : Variant(i));
        element->IsReadOnly = true;
        Add(name, element);
    }
}

void TkqScript::AddEnum(const String& typeName, const String& names) {
    AddEnumValues(typeName, names, false);
}

void TkqScript::AddEnumSet(const String& typeName, const String& names) {
    AddEnumValues(typeName, names, true);
}

TkqMethodHelper* TkqScript::AddMethod(const String& signature, const TkqModuleCallback& callBack,
                                      const String& category, const String& description) {
    auto* helper = new TkqMethodHelper(signature, this);
    helper->ModuleCallback = callBack;
    helper->Category = category;
    // The description defaults to the method's own name; the helper is filed under the name parsed
    // from the signature.
    helper->Description = description.empty() ? helper->Name : description;
    Add(helper->Name, helper);
    return helper;
}

TkqMethodHelper* TkqScript::AddMethodArrayArgs(const String& signature, const TkqArrayCallback& callBack,
                                               const String& category, const String& description) {
    auto* helper = new TkqMethodHelper(signature, this);
    helper->ArrayCallback = callBack;
    helper->Category = category;
    helper->Description = description.empty() ? helper->Name : description;
    Add(helper->Name, helper);
    return helper;
}

void TkqScript::AddRTTI() {
    // Bindings are added once until RemoveRTTI takes them out again.
    if (BindingsAdded) return;
    CurrentRegistrant = BindingRegistrant();
    // Everything added while the module classes run, modules and their symbols alike, carries the
    // binding tag; the tag is reset even if a module raises.
    TFinally reset([this] { CurrentRegistrant = nullptr; });
    for (TkqRTTIModuleClass moduleClass : GetRTTIModuleClasses())
        Add("", moduleClass(this));
    BindingsAdded = true;
}

void TkqScript::RemoveRTTI() {
    if (!BindingsAdded) return;
    for (Integer i = Symbols->GetCount() - 1; i >= 0; --i) {
        // Skips an index left past the end if freeing an entry shrank the table by more than one.
        if (i >= Symbols->GetCount()) continue;
        TObject* object = Symbols->GetObjects(i);
        auto* symbol = dynamic_cast<TkqCustomVariable*>(object);
        if (dynamic_cast<TkqRTTIModule*>(object) != nullptr ||
            (symbol != nullptr && symbol->Registrant == BindingRegistrant()))
            FreeEntry(i);
    }
    BindingsAdded = false;
}

void TkqScript::Execute() {
    // A stray break or continue of an earlier run must not stop this one.
    auto resetFlags = [this] {
        ExitPending = false;
        TerminatePending = false;
        BreakPending = false;
        ContinuePending = false;
    };
    resetFlags();
    Running = true;
    // Marks this script as the anchor that call brackets record the running procedure on.
    ScopeAnchor = true;
    // The flags are cleared again at the end, so a break or terminate from this run does not carry
    // over.
    TFinally reset([this, resetFlags] {
        resetFlags();
        Running = false;
    });
    RootStatement->Execute();
}

void TkqScript::Terminate() { StopTree(); }

void TkqScript::StopTree() {
    // Every procedure's local script is stopped as well, so a nested call that is running sees
    // terminate at its next statement.
    ExitPending = true;
    TerminatePending = true;
    for (Integer i = 0; i < Symbols->GetCount(); ++i)
        if (auto* proc = dynamic_cast<TkqProcVariable*>(Symbols->GetObjects(i)))
            proc->LocalScript->StopTree();
}

Variant TkqScript::CallProc(const String& name, const Variant& params, Variant* writeBack) {
    // Only procedures in this script's own table are callable; an unknown name gives Null.
    auto* proc = dynamic_cast<TkqProcVariable*>(FindLocal(name));
    if (proc == nullptr) return Null();
    const bool isArray = VarIsArray(params);
    // A value that is not an array passes no arguments.
    const Integer high = isArray ? VarArrayHighBound(params, 1) : -1;
    // Entering a running procedure keeps the running call's parameters and locals.
    std::vector<Variant> saved;
    // Calling a procedure that is already running overwrites its parameters and locals, so they
    // are saved first and restored when this call ends, also by an exception.
    const bool reentered = proc->IsRunning;
    if (reentered) saved = proc->SaveLocals();
    TFinally restore([&] {
        if (reentered) proc->RestoreLocals(saved);
    });
    // Arguments are assigned by position from element 0; more arguments than parameters raise
    // EListError.
    for (Integer i = 0; i <= high; ++i)
        proc->Param(i)->SetValue(VarArrayGet(params, {i}));
    Variant result = proc->GetValue();
    // Every parameter's final value is copied back, var or not, into the caller's array.
    if (writeBack != nullptr)
        for (Integer i = 0; i <= high; ++i)
            VarArrayPut(*writeBack, proc->Param(i)->GetValue(), {i});
    return result;
}

Variant TkqScript::CallFunction(const String& name, const Variant& params) {
    return CallProc(name, params, nullptr);
}

Variant TkqScript::CallFunctionVar(const String& name, Variant& params) {
    // The procedure is given a copy of the arguments, while its final parameter values are written
    // into params.
    const Variant arguments = params;
    return CallProc(name, arguments, &params);
}

void TkqScript::SetLines(TStrings* value) {
    // Assigning the script's own list to itself is a no-op.
    if (value != FLines.get()) FLines->Assign(value);
}

void TkqScript::RunLine(const String& unitName, const String& sourcePos) {
    // The nearest script up the chain with a handler gets the call, with the innermost script as
    // sender.
    for (TkqScript* script = this; script != nullptr; script = script->ParentScript) {
        if (script->OnRunLine.Assigned()) {
            script->OnRunLine(this, unitName, sourcePos);
            return;
        }
    }
}

void TkqScript::AddStatementLine(const String& unitName, const String& sourcePos) {
    const String line = sourcePos.substr(0, sourcePos.find(':'));
    for (Integer i = 0; i < StatementLines->GetCount(); ++i) {
        const String entry = StatementLines->GetStrings(i);
        const std::size_t separator = entry.find('=');
        // Entries take the form "Unit=12,15,"; unit names are matched without regard to case.
        if (separator == String::npos || !AnsiSameText(entry.substr(0, separator), unitName)) continue;
        const String value = entry.substr(separator + 1);
        // Wrapping in commas keeps "1" from matching inside "12": ",12,15," does not contain
        // ",1,".
        if (("," + value).find("," + line + ",") == String::npos)
            StatementLines->SetStrings(i, entry + line + ",");
        return;
    }
    // The first line of a unit not yet seen starts a new entry.
    StatementLines->Add(unitName + "=" + line + ",");
}
