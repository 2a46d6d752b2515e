/*
 * Loads a logo from a PNG or JPEG file into a cairo surface owned by the caller. CarregarLogo
 * checks the file's type and size, reads it whole into memory and picks the decoder by the first
 * bytes. Both decoders check the image's dimensions before decoding its pixels. A file that cannot
 * be used ends in an exception naming the file and the reason, while an empty path simply means no
 * logo.
 */
#include "rtl/Paths.h"
#include "interop/tarnwick/report/krvReportImagem.h"

#include <jpeglib.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

[[noreturn]] void Recusar(const std::string& aArquivo, const std::string& aMotivo) {
  throw ETarnwickException("Logotipo não pôde ser usado (" + aArquivo + "): " + aMotivo);
}

struct TLeituraPng {
  const std::string* Dados;
  std::size_t Posicao;
};

cairo_status_t LerPng(void* aFechamento, unsigned char* aDestino, unsigned int aTamanho) {
  auto* leitura = static_cast<TLeituraPng*>(aFechamento);
  // Compares with what is left, so the copy cannot run past the data. A truncated file ends in a
  // read error, which Png sees in the surface's status.
  if (leitura->Dados->size() - leitura->Posicao < aTamanho) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(aDestino, leitura->Dados->data() + leitura->Posicao, aTamanho);
  leitura->Posicao += aTamanho;
  return CAIRO_STATUS_SUCCESS;
}

// Reads four bytes, highest first: 00 00 01 00 gives 256. The cast to unsigned char keeps a byte
// above 7F from being sign-extended. The caller makes sure that i + 3 is within the text.
std::uint32_t Grande(const std::string& s, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 3]));
}

TSuperficie Png(const std::string& aArquivo, const std::string& aDados) {
  // The header's dimensions are checked before decoding allocates for them.
  if (aDados.size() < 24 || aDados.compare(12, 4, "IHDR") != 0) Recusar(aArquivo, "PNG inválido");
  if (Grande(aDados, 16) > kLogoLadoMax || Grande(aDados, 20) > kLogoLadoMax)
    Recusar(aArquivo, "dimensões acima do limite");
  TLeituraPng leitura{&aDados, 0};
  TSuperficie imagem(cairo_image_surface_create_from_png_stream(LerPng, &leitura));
  if (cairo_surface_status(imagem.get()) != CAIRO_STATUS_SUCCESS) Recusar(aArquivo, "PNG inválido");
  return imagem;
}

struct TErroJpeg {
  // Must stay the first member: SairJpeg casts the library's pointer to it back to the whole
  // struct.
  jpeg_error_mgr Padrao;
  std::jmp_buf Retorno;
};

// The library's own error exit ends the process, and a replacement may not return to the decoder,
// hence the jump.
void SairJpeg(j_common_ptr aInfo) { std::longjmp(reinterpret_cast<TErroJpeg*>(aInfo->err)->Retorno, 1); }

// Decodes into aImagem, which the caller owns; nothing with a destructor lives in this frame, so the
// decoder's error exit may jump back here. Returns 0, or 1 when the file is invalid, 2 when too large.
int DecodificarJpeg(const std::string& aDados, cairo_surface_t** aImagem) {
  jpeg_decompress_struct info;
  TErroJpeg erro;
  info.err = jpeg_std_error(&erro.Padrao);
  erro.Padrao.error_exit = SairJpeg;
  // Set before the first decoder call that can fail. A surface created before the error is not
  // lost, as it was stored through the caller's pointer and Jpeg frees it.
  if (setjmp(erro.Retorno)) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(aDados.data()), static_cast<unsigned long>(aDados.size()));
  jpeg_read_header(&info, TRUE);
  // Must come before decoding starts: the row buffer below has room for kLogoLadoMax pixels of
  // three bytes, and a wider image would overrun it.
  if (info.image_width > kLogoLadoMax || info.image_height > kLogoLadoMax) {
    jpeg_destroy_decompress(&info);
    return 2;
  }
  // Fixes the output at three bytes per pixel, which the row buffer and the loop below count on.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *aImagem = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                        static_cast<int>(info.output_height));
  unsigned char* destino = cairo_image_surface_get_data(*aImagem);
  const int passo = cairo_image_surface_get_stride(*aImagem);
  JSAMPLE linha[3 * kLogoLadoMax];
  // The data pointer is null when cairo could not create the surface; no row is then written and
  // Jpeg refuses the file.
  while (destino && info.output_scanline < info.output_height) {
    JSAMPROW linhas[1] = {linha};
    // Taken before the read, which moves output_scanline on to the next row.
    const JDIMENSION y = info.output_scanline;
    jpeg_read_scanlines(&info, linhas, 1);
    auto* pixel = reinterpret_cast<std::uint32_t*>(destino + static_cast<std::ptrdiff_t>(y) * passo);
    // Packs a pixel into one 32-bit number with red above green above blue: 255, 128, 0 becomes
    // 0xFFFF8000.
    for (JDIMENSION x = 0; x < info.output_width; ++x)
      pixel[x] = 0xFF000000u | static_cast<std::uint32_t>(linha[3 * x]) << 16 |
                 static_cast<std::uint32_t>(linha[3 * x + 1]) << 8 | linha[3 * x + 2];
  }
  // Cairo has to be told that the pixels were written directly and not through its drawing calls.
  cairo_surface_mark_dirty(*aImagem);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

TSuperficie Jpeg(const std::string& aArquivo, const std::string& aDados) {
  cairo_surface_t* imagem = nullptr;
  const int resultado = DecodificarJpeg(aDados, &imagem);
  // Takes ownership before any refusal can throw, so the surface is freed on every path.
  TSuperficie dono(imagem);
  if (resultado == 2) Recusar(aArquivo, "dimensões acima do limite");
  if (resultado != 0 || !dono || cairo_surface_status(dono.get()) != CAIRO_STATUS_SUCCESS)
    Recusar(aArquivo, "JPEG inválido");
  return dono;
}

}  // namespace

TSuperficie CarregarLogo(const std::string& aArquivo) {
  if (aArquivo.empty()) return nullptr;
  // A host's Windows path reaches the file system as every file of this system does.
  const std::string caminho = rtl::NativePath(aArquivo);
  struct stat info {};
  // Folders, devices and pipes are refused before opening; reading from a pipe could block.
  if (stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) Recusar(aArquivo, "não é um arquivo");
  if (static_cast<std::size_t>(info.st_size) > kLogoBytesMax) Recusar(aArquivo, "arquivo acima de 2 MB");
  std::ifstream arquivo(caminho, std::ios::binary);
  const std::string dados((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  // Checked again on the bytes read, because the file may have grown since stat; the first check
  // keeps a large file from being read at all.
  if (dados.size() > kLogoBytesMax) Recusar(aArquivo, "arquivo acima de 2 MB");
  // The content decides the format, not the file's extension. A file shorter than the signature
  // just compares unequal.
  if (dados.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return Png(aArquivo, dados);
  if (dados.compare(0, 3, "\xFF\xD8\xFF") == 0) return Jpeg(aArquivo, dados);
  Recusar(aArquivo, "formato não suportado (PNG ou JPEG)");
}

}  // namespace krv::report
