// Every stored window of the program, as stored and as the shipped language files translate it:
// no two controls of a window share a mnemonic (Alt and the letter reaches one control only),
// nor do two items of one menu; a label with a mnemonic names the control its letter focuses.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Resources.h"
#include "platform/runtime/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

// A component of a definition with a caption.
struct TCaptioned {
    String Name;
    String Caption;
    String Scope;  // the menu item or window whose mnemonics it shares
    String ClassName;
    String FocusControl;  // a label's control that its mnemonic focuses
};

struct TDefinition {
    String Window;  // the root's name, which names its section in a language file
    std::vector<TCaptioned> Captions;
};

void ReadTree(TReader& reader, const String& window, const String& parent, std::vector<TCaptioned>& out) {
    TFilerFlags flags;
    Integer position = 0;
    reader.ReadPrefix(flags, position);
    const String className = reader.ReadStr();
    const String name = reader.ReadStr();
    String caption;
    String focusControl;
    bool hasCaption = false;
    while (!reader.EndOfList()) {
        const String property = reader.ReadStr();
        if (property == "Caption") {
            caption = reader.ReadString();
            hasCaption = true;
        } else if (property == "FocusControl") {
            focusControl = reader.ReadIdent();
        } else {
            reader.SkipValue();
        }
    }
    reader.ReadListEnd();
    // Menu items share mnemonics with the other items of their menu; every other control with
    // the whole window.
    const bool isMenuItem = className == "TMenuItem";
    if (hasCaption && !parent.empty())
        out.push_back({name, caption, isMenuItem ? parent : window, className, focusControl});
    while (!reader.EndOfList()) ReadTree(reader, window, name, out);
    reader.ReadListEnd();
}

std::vector<TDefinition> StoredDefinitions() {
    std::vector<TDefinition> definitions;
    for (const TResourceInfo& resource : EnumResources(RT_FORMDEF)) {
        TStringStream text(String(static_cast<const char*>(resource.Data), resource.Size));
        TMemoryStream binary;
        ObjectTextToBinary(&text, &binary);
        binary.SetPosition(0);
        TReader reader(&binary);
        reader.ReadSignature();
        TDefinition definition;
        // The root's name, read ahead of the tree.
        TFilerFlags flags;
        Integer position = 0;
        reader.ReadPrefix(flags, position);
        reader.ReadStr();
        definition.Window = reader.ReadStr();
        binary.SetPosition(0);
        TReader tree(&binary);
        tree.ReadSignature();
        ReadTree(tree, definition.Window, String(), definition.Captions);
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

// The "<component>.Caption" keys of a language file's section, as a map.
std::map<String, String> TranslatedCaptions(const std::string& file, const String& section) {
    std::map<String, String> captions;
    const std::string text = testsupport::ReadFileBytes(file);
    bool inSection = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        const std::size_t key = line.find(".Caption=");
        if (inSection && key != std::string::npos) captions[line.substr(0, key)] = line.substr(key + 9);
    }
    return captions;
}

// The letter or digit a caption's "&" marks, as the class library reads it; 0 for none.
char Mnemonic(const String& caption) {
    for (char c = '0'; c <= 'Z'; ++c)
        if ((c <= '9' || c >= 'A') && IsAccel(UINT(c), caption)) return c;
    return 0;
}

// "scope: &X taken by a and b" for every mnemonic shared within a scope.
std::vector<std::string> Clashes(const TDefinition& definition, const std::map<String, String>& translated) {
    std::map<std::pair<String, char>, std::vector<String>> owners;
    for (const TCaptioned& c : definition.Captions) {
        auto t = translated.find(c.Name);
        const char letter = Mnemonic(t != translated.end() ? t->second : c.Caption);
        if (letter != 0) owners[{c.Scope, letter}].push_back(c.Name);
    }
    std::vector<std::string> clashes;
    for (const auto& [key, names] : owners) {
        if (names.size() < 2) continue;
        std::string line = key.first + ": &" + std::string(1, key.second) + " taken by";
        for (const String& n : names) line += " " + n;
        clashes.push_back(line);
    }
    return clashes;
}

// "label: &X" for every label whose mnemonic has no control to focus: Alt and the letter would
// do nothing, and what is typed next would go wherever the focus was.
std::vector<std::string> LabelsWithoutControl(const TDefinition& definition,
                                              const std::map<String, String>& translated) {
    std::vector<std::string> lonely;
    for (const TCaptioned& c : definition.Captions) {
        if (c.ClassName != "TLabel" && c.ClassName != "TStaticText") continue;
        auto t = translated.find(c.Name);
        const char letter = Mnemonic(t != translated.end() ? t->second : c.Caption);
        if (letter != 0 && c.FocusControl.empty()) lonely.push_back(c.Name + ": &" + std::string(1, letter));
    }
    return lonely;
}

// Each stored window with the captions as stored ("as stored") and as each shipped language file
// translates them.
void ForEachTranslation(const std::function<void(const TDefinition&, const std::map<String, String>&)>& check) {
    const std::vector<TDefinition> definitions = StoredDefinitions();
    ASSERT_GE(definitions.size(), 15u);  // the program's windows and those of its libraries
    for (const char* language : {"", "Chinese.Ini", "English.Ini"}) {
        SCOPED_TRACE(*language ? language : "as stored");
        for (const TDefinition& definition : definitions) {
            SCOPED_TRACE(definition.Window);
            check(definition,
                  *language ? TranslatedCaptions(testsupport::FixturePath(std::string("../../app/lang/") + language),
                                                 definition.Window)
                            : std::map<String, String>());
        }
    }
}

TEST(MnemonicsTest, EveryWindowGivesEachControlAMnemonicOfItsOwn) {
    ForEachTranslation([](const TDefinition& definition, const std::map<String, String>& translated) {
        EXPECT_EQ(std::vector<std::string>{}, Clashes(definition, translated));
    });
}

TEST(MnemonicsTest, EveryLabelWithAMnemonicNamesTheControlItFocuses) {
    ForEachTranslation([](const TDefinition& definition, const std::map<String, String>& translated) {
        EXPECT_EQ(std::vector<std::string>{}, LabelsWithoutControl(definition, translated));
    });
}

}  // namespace
