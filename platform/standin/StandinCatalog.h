// Message catalogs of the stand-in: one file per catalog, "<name>.catalog", in the
// catalog directory. The directory is the SORVEL_CATALOG_DIR setting when defined, else
// the installed one (<prefix>/share/sorvel/catalogs, found from where the stand-in
// library lies), else the source tree's resources/catalogs.
//
// File format: UTF-8 lines "key = text"; blank lines and lines starting with '#' are
// ignored; in a text, /p1 ... /p9 stand for the parameters. A catalog is read once per
// world and kept. A catalog name that could leave the directory ('/', '\' or "..") is
// treated as unknown.
#pragma once

#include <string>

namespace standin {

// The directory catalogs are read from now.
std::string CatalogDirectory();

}  // namespace standin
