# The installation tree: `cmake --install <build> --prefix DIR` lays out beside quelbix.dll (and
# x86/quelbix.dll, the 32-bit build, when there is one: see cmake/krv.cmake) every file the engine reads from
# its default folders, for each manual version it supports. Each file has one source in resources/; a file
# that several manual versions read is installed once per version from that source.
#
# The official schema packages are the tax authority's files: they are copied from the packages folder
# (the cache variable KRV_SCHEMA_PACKAGES, or the environment variable of that name when the install
# runs; by default the schemas folder of the shared folder the tests read, ../shared beside the source
# tree), and the install stops when one is missing.
if(KRV_SHARED_DIR)
  set(_krv_packages_default ${KRV_SHARED_DIR}/schemas)
else()
  get_filename_component(_krv_packages_default ${CMAKE_SOURCE_DIR}/../shared/schemas ABSOLUTE)
endif()
set(KRV_SCHEMA_PACKAGES ${_krv_packages_default} CACHE PATH "Folder of the official schema packages copied by the install")

set(_res ${CMAKE_SOURCE_DIR}/resources)
# Manual version folders and the schema package each validates with: cmake/krvEsquemas.cmake.

if(TARGET quelbix)
  install(FILES $<TARGET_FILE:quelbix> DESTINATION ${KRV_QUELBIX_DIR})
endif()
if(KRV_COMPANION_DLL)
  install(FILES ${KRV_COMPANION_DLL} DESTINATION ${KRV_QUELBIX_DIR_${KRV_COMPANION_BITS}} RENAME quelbix.dll)
endif()
install(FILES ${_res}/nfeServidoresHom.ini ${_res}/nfeServidoresProd.ini DESTINATION .)

foreach(_m IN LISTS KRV_MANUAIS)
  # The DANFE report templates and the converter's dictionary, below each manual's template folder.
  install(DIRECTORY ${_res}/Templates/Vm50a/Danfe/ DESTINATION Templates/${_m}/Danfe)
  install(DIRECTORY ${_res}/Templates/Conversor/ DESTINATION Templates/${_m}/Conversor)
  install(FILES ${_res}/Esquemas/${_m}/Mapping.txt DESTINATION Esquemas/${_m})
endforeach()
# The CC-e report template and the validator's folders sit below the template root, outside any version.
install(DIRECTORY ${_res}/Templates/cce DESTINATION Templates)
install(DIRECTORY DESTINATION Templates/Pruvor/Regras)

# Below manual 5.0a the request templates are files, one folder per state (and the national
# environment's): every folder is installed from the one source, for each section of the servers file.
file(STRINGS ${_res}/nfeServidoresHom.ini _secoes REGEX "^\\[[A-Z][A-Z]\\]")
list(TRANSFORM _secoes REPLACE "^\\[([A-Z][A-Z])\\].*$" "\\1")
# The event batches share one envelope and the event files one skeleton: each is installed under every
# name the events read it by, the correction letter's batch in the letters' folder of the state.
set(_estado ${_res}/Templates/vm50/Estado)
foreach(_uf IN LISTS _secoes)
  install(DIRECTORY ${_estado}/ DESTINATION Templates/vm50/${_uf})
  foreach(_nome evento_enviocancelar.xml envio_manifestacaodestinatario.xml)
    install(FILES ${_estado}/evento_envio.xml DESTINATION Templates/vm50/${_uf} RENAME ${_nome})
  endforeach()
  install(FILES ${_estado}/eventoxml_dest.xml DESTINATION Templates/vm50/${_uf} RENAME manxmlevento_dest.xml)
  install(FILES ${_estado}/evento_envio.xml DESTINATION Templates/cce/${_uf} RENAME envioCCe.xml)
endforeach()
# The DPEC contingency reads its own folder, with the DANFE templates below it.
install(DIRECTORY ${_res}/Templates/vm50/DPEC/ DESTINATION Templates/vm50/DPEC)
install(DIRECTORY ${_res}/Templates/Vm50a/Danfe/ DESTINATION Templates/vm50/DPEC/Danfe)

# The schema packages, each into its manual's schema folder beside Mapping.txt, and the folders below them.
foreach(_m IN LISTS KRV_MANUAIS KRV_SUBPASTAS_ESQUEMAS)
  install(CODE "
    set(_pacotes \"${KRV_SCHEMA_PACKAGES}\")
    if(DEFINED ENV{KRV_SCHEMA_PACKAGES} AND NOT \"\$ENV{KRV_SCHEMA_PACKAGES}\" STREQUAL \"\")
      set(_pacotes \"\$ENV{KRV_SCHEMA_PACKAGES}\")
    endif()
    set(_origem \"\${_pacotes}/${KRV_PACOTE_${_m}}\")
    file(GLOB _xsd \"\${_origem}/*.xsd\")
    if(NOT _xsd)
      message(FATAL_ERROR \"Pacote de esquemas ${KRV_PACOTE_${_m}} não encontrado em \${_pacotes} (esquemas da versão ${_m}). \"
                          \"Obtenha o pacote no Portal Nacional da NF-e e informe a pasta dos pacotes em KRV_SCHEMA_PACKAGES.\")
    endif()
    file(GLOB _arquivos \"\${_origem}/*\")
    file(INSTALL \${_arquivos} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/Esquemas/${_m}\")
  ")
endforeach()
