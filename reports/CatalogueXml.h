#pragma once

#include "reports/Catalogue.h"

#include <string>

// The catalogue's document (UTF-8, each line followed by CR LF, no XML
// declaration, like the reports' documents):
//   <catalogo>
//   <Movimientos><Reporte>T</Reporte><Primero>..</Primero><Ultimo>..</Ultimo></Movimientos>
//   <Movimientos><Reporte>C</Reporte>...</Movimientos>
//   <Recinto><Codigo/><Nombre/>
//     <Deposito><Codigo/><Nombre/><Portuario/><Toneladas/><Contenedores/><Mostrar/></Deposito>...
//   </Recinto>...
//   </catalogo>
// with one element per line; flags are "1" or "0", and every text is
// escaped.
std::string CatalogoXml(const TCatalogo& catalogo);
