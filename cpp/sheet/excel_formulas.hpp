#pragma once
// Formulas in the form scripts write them (English names, "," between
// arguments, A1 references) instead of the office's own API form.
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/table/XCell.hpp>

#include <string>

namespace qv::sheet::detail {

void set_excel_formula(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& doc,
                       const com::sun::star::uno::Reference<com::sun::star::table::XCell>& cell,
                       const std::string& formula);
// Empty text for a cell without a formula is not special: a value cell gives
// its value as text, the way the office reports it.
std::string excel_formula(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& doc,
                          const com::sun::star::uno::Reference<com::sun::star::table::XCell>& cell);

}  // namespace qv::sheet::detail
