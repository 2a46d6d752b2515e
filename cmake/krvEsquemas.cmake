# The schema folder of each manual version as the installation lays it out (cmake/krvInstall.cmake): the
# official package copied into it beside its Mapping.txt. The tests lay their schema folders from the same
# table (tests/support/SchemaFolder.h).
set(KRV_MANUAIS vm50 vm50a vm60)
set(KRV_PACOTE_vm50 PL_006u)
set(KRV_PACOTE_vm50a PL_008i2)
set(KRV_PACOTE_vm60 PL_009_V4)
# Manual 5.0's package has no event schemas: its events are checked by the current package's, in a folder
# Eventos of its own.
set(KRV_SUBPASTAS_ESQUEMAS vm50/Eventos)
set(KRV_PACOTE_vm50/Eventos ${KRV_PACOTE_vm60})

# The table as one text: "folder=package" pairs separated by commas.
set(KRV_PASTAS_ESQUEMAS "")
foreach(_m IN LISTS KRV_MANUAIS KRV_SUBPASTAS_ESQUEMAS)
  list(APPEND KRV_PASTAS_ESQUEMAS "${_m}=${KRV_PACOTE_${_m}}")
endforeach()
list(JOIN KRV_PASTAS_ESQUEMAS "," KRV_PASTAS_ESQUEMAS)
