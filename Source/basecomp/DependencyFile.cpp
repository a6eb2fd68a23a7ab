#include "Source/basecomp/DependencyFile.h"

#include "Source/basecomp/WmiQuery.h"
#include "Source/basecomp/XmlReader.h"

namespace {

// "dependency.xml" of the current directory; false when it does not load or
// has no top element.
bool LoadDependencyFile(CBrlXMLReader& reader) {
    return reader.LoadFile(u"dependency.xml") == 0 && reader.Root() != nullptr && reader.Root()->FirstChild() != nullptr;
}

// The first platform under componentdependencies/dependent_hardware/platforms
// whose model the computer's model matches.
bool MatchDependentHardware(const CBrlXMLReader& reader, WmiQuery& query) {
    const CBrlXMLNode* node = reader.FindChild(nullptr, u"componentdependencies");
    node = node != nullptr ? reader.FindChild(node, u"dependent_hardware") : nullptr;
    node = node != nullptr ? reader.FindChild(node, u"platforms") : nullptr;
    for (const CBrlXMLNode* platform = node != nullptr ? reader.FindChild(node, u"platform") : nullptr;
         platform != nullptr; platform = platform->NextSibling()) {
        const WCHAR* model = platform->GetAttribute(u"model");
        if (model != nullptr && query.MatchesSystemModel(model) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int SystemModelDependencySatisfied() {
    WmiQuery query;
    CBrlXMLReader reader;
    bool satisfied = true;
    if (LoadDependencyFile(reader)) {
        satisfied = MatchDependentHardware(reader, query);
    }
    query.Release();
    return satisfied ? 1 : 0;
}
