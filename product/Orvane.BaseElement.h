// The company layer of the base-data elements, one class on each branch: the flat kinds
// (store rooms, capital accounts) and the foldered kinds (wares, customers, providers, link
// men) derive from these. They add nothing to the element classes below them.
#pragma once

#include "elements/Sql.DbBaseElement.h"
#include "elements/Sql.DbPathBaseElement.h"

namespace kv {

class TOrvaneBaseElement : public TDbBaseElement {};

class TOvPathBaseElement : public TDBPathBaseElement {};

} // namespace kv
