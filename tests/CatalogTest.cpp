// The message catalog the refusal texts come from.
#include <gtest/gtest.h>

#include "SorvelTestSupport.h"
#include "TOVCatalog.h"

namespace sorvel_test {
namespace {

class CatalogTest : public SorvelTest {
 protected:
  // Wraps the single parameter in the one-element array BuildMessage takes. The fallback text
  // "default" is what the tests look for to tell whether a catalog text was found.
  static TOVUnicodeString Build(const char* catalog, const char* key, const char* parameter) {
    TOVUnicodeString parameters[1] = {TOVUnicodeString(parameter)};
    return TOVMsgCatalog::BuildMessage(catalog, key, parameters, 1, TOVUnicodeString("default"));
  }
};

// Each text must hold the parameter in double quotes and no leftover /p1, the mark that the
// parameter replaces.
TEST_F(CatalogTest, EveryRefusalKeyHasATextNamingTheComponent) {
  for (const char* key : {"NoExclusionAllowedForSimuObj", "NoExclusionOrReusedAllowedForSimuObj",
                          "NoDuplicationOrExcludeAllowedForValObj", "NoReuseAllowedForValObj",
                          "NoExclusionOrReusedAllowedForValObj", "NoDuplicateForDECObj"}) {
    const std::string text = Build("TOVImmersiveSorvelDlg", key, "Bracket.1").str();
    EXPECT_NE(text, "default") << key;
    EXPECT_NE(text.find("\"Bracket.1\""), std::string::npos) << key << ": " << text;
    EXPECT_EQ(text.find("/p1"), std::string::npos) << key << ": " << text;
  }
  // One record for each of the six keys. The size is asserted first because the next line indexes
  // the record.
  ASSERT_EQ(world.Recorded("BuildMessage").size(), 6u);
  EXPECT_EQ(world.Recorded("BuildMessage")[0].arguments, "TOVImmersiveSorvelDlg,NoExclusionAllowedForSimuObj,Bracket.1");
}

// Each line spoils one thing: the key, the catalog, then a catalog name with a path in front of
// valid names.
TEST_F(CatalogTest, UnknownKeysCatalogsAndUnsafeNamesGiveTheDefault) {
  EXPECT_EQ(Build("TOVImmersiveSorvelDlg", "NoSuchKey", "X"), TOVUnicodeString("default"));
  EXPECT_EQ(Build("NoSuchCatalog", "NoReuseAllowedForValObj", "X"), TOVUnicodeString("default"));
  EXPECT_EQ(Build("../catalogs/TOVImmersiveSorvelDlg", "NoReuseAllowedForValObj", "X"), TOVUnicodeString("default"));
}

// The parameter holds /p1 itself. A second substitution would turn "odd /p1 name" into "odd odd
// /p1 name name".
TEST_F(CatalogTest, TheParameterIsSubstitutedOnce) {
  const std::string text = Build("TOVImmersiveSorvelDlg", "NoDuplicateForDECObj", "odd /p1 name").str();
  EXPECT_NE(text.find("\"odd /p1 name\""), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvel_test
