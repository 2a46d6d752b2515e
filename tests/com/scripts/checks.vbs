' Late binding from VBScript: the four ProgIDs, enumeration values out of range, failures reaching Err
' with the component's message, optional arguments, and the configuration file through the objects.
' Usage: cscript //nologo checks.vbs <work folder, Windows form, ending in "\"> <certificate password>
'        <certificate valid from> <valid to> (dd/mm/yyyy): the certificate is C:\NFe\empresa.pfx and
'        the only one of the library's store
' Wine's VBScript lacks ChrW and Execute: accented texts are built with Chr (Windows-1252).
Option Explicit

Dim passed, failed
passed = 0
failed = 0

Sub Check(name, ok, detail)
  If ok Then
    passed = passed + 1
    WScript.Echo "ok   " & name
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & name & " -- " & detail
  End If
End Sub

Const E_UNEXPECTED = -2147418113
Dim work, fso
work = WScript.Arguments(0)
Set fso = CreateObject("Scripting.FileSystemObject")

Dim cc, at, ea, aa
cc = Chr(231) : at = Chr(227) : ea = Chr(233) : aa = Chr(225)

' Checks the error a statement left: E_UNEXPECTED, the message and the source.
Sub CheckError(name, message, source)
  Dim number, description, src
  number = Err.Number : description = Err.Description : src = Err.Source
  Err.Clear
  Check name & ": E_UNEXPECTED", number = E_UNEXPECTED, number
  If message <> "" Then Check name & ": message", description = message, description
  If source <> "" Then Check name & ": source", src = source, src
End Sub

' ---- The four coclasses by ProgID
Dim names, types, i, x
names = Array("Quelbix.krvCustomNFe", "Quelbix.krvQuelbix", "Quelbix.krvNFeSCAN", "Quelbix.krvNFeDPECX")
types = Array("IkrvCustomNFe", "IkrvQuelbix", "IkrvNFeSCAN", "IkrvNFeDPECX")
For i = 0 To 3
  On Error Resume Next
  Set x = Nothing
  Set x = CreateObject(names(i))
  Check "CreateObject " & names(i), Err.Number = 0 And TypeName(x) = types(i), Err.Number & " " & TypeName(x)
  Err.Clear
  On Error GoTo 0
Next

Dim o
Set o = CreateObject("Quelbix.krvQuelbix")
On Error Resume Next

' ---- Enumeration values out of range fail with their messages and change nothing
o.Ambiente = 2
o.Ambiente = 0
CheckError "Ambiente = 0", "Tipos de Ambiente:  1-Produ" & cc & at & "o / 2-Homologa" & cc & at & "o", "Quelbix.krvQuelbix"
o.Ambiente = 3
CheckError "Ambiente = 3", "Tipos de Ambiente:  1-Produ" & cc & at & "o / 2-Homologa" & cc & at & "o", ""
Check "Ambiente unchanged", o.Ambiente = 2, o.Ambiente
o.ModoOperacao = 4
CheckError "ModoOperacao = 4", "Modos de Opera" & cc & at & "o: 0-Normal / 1-SVCAN / 2-SVCRS / 3-EPEC", ""
Check "ModoOperacao unchanged", o.ModoOperacao = 0, o.ModoOperacao
o.ImprimirFrenteVerso = 3
CheckError "ImprimirFrenteVerso = 3", "Imprimir Frente Verso: 0-Desabilitado / 1-Vertical / 2-Horizontal", ""
Check "ImprimirFrenteVerso unchanged", o.ImprimirFrenteVerso = 0, o.ImprimirFrenteVerso
o.EmailUseTLS = 1
o.EmailUseTLS = 4
CheckError "EmailUseTLS = 4", "UseTLS: 0-NoTLSSupport / 1-UseImplicitTLS / 2-UseRequireTLS / 3-UseExplicitTLS", ""
Check "EmailUseTLS unchanged", o.EmailUseTLS = 1, o.EmailUseTLS
o.TipoCertificado = 0
o.TipoCertificado = 5
CheckError "TipoCertificado = 5", "", ""
Check "TipoCertificado unchanged", o.TipoCertificado = 0, o.TipoCertificado
o.TipoCertificado = 2
Check "TipoCertificado 2 (ckMemory) reads back", o.TipoCertificado = 2, o.TipoCertificado

' ---- A failure of the engine reaches Err with its message; the value stays
o.UF = "PR"
o.UF = "XX"
CheckError "UF = XX", "a sigla da UF XX, " & ea & " inv" & aa & "lida.", "Quelbix.krvQuelbix"
Check "UF unchanged", o.UF = "PR", o.UF
o.VersaoManual = "5.0A"
CheckError "VersaoManual = 5.0A", "", ""
Check "VersaoManual unchanged", o.VersaoManual = "6.0", o.VersaoManual

' ---- An object without an engine of its own fails in order, with its message
Dim custom
Set custom = CreateObject("Quelbix.krvCustomNFe")
x = custom.UF
CheckError "krvCustomNFe member", "O objeto krvCustomNFe n" & at & "o possui componente NF-e pr" & Chr(243) & "prio: utilize o objeto krvQuelbix.", "Quelbix.krvCustomNFe"

' ---- Conventions
o.ValidarEsquemaAntesEnvio = 1
Check "any non-zero Boolean is true, read as -1", CInt(o.ValidarEsquemaAntesEnvio) = -1, o.ValidarEsquemaAntesEnvio
o.EmailAddCC "primeiro@exemplo.com.br"
o.EmailAddCC "segundo@exemplo.com.br"
Check "EmailAddCC replaces the copy addresses", o.EmailCC = "segundo@exemplo.com.br", o.EmailCC
o.EmailAddCCO "oculto@exemplo.com.br"
Check "EmailAddCCO replaces the blind copies", o.EmailCCo = "oculto@exemplo.com.br", o.EmailCCo
o.EmailRemetente = "remetente@exemplo.com.br"
o.EmailEmitente = "emitente@exemplo.com.br"
Check "EmailEmitente is not the sender", o.EmailRemetente = "remetente@exemplo.com.br", o.EmailRemetente
o.ErrosValidador = "a" & vbCrLf & "b"
Check "ErrosValidador reads every line followed by |", o.ErrosValidador = "a|b|", o.ErrosValidador
x = o.NaoExiste
Check "an unknown member gives 438", Err.Number = 438, Err.Number
Err.Clear

' ---- Configuration file: SaveConfig with its optional argument left out, LoadConfig into a new object
o.CnpjSoftwareHouse = "11222333000181"
o.CNPJ = "12345678000195"
o.UF = "MG"
o.Ambiente = 1
o.EmailServidor = "smtp.exemplo.com.br"
o.DiretorioLog = "C:\NFe\Log\"
o.ConfigINI = work & "vbs.ini"
Check "ConfigINI reads the name written", o.ConfigINI = work & "vbs.ini", o.ConfigINI
o.SaveConfig
Check "SaveConfig() succeeds", Err.Number = 0, Err.Number & " " & Err.Description
Err.Clear
Check "SaveConfig() writes the current configuration file", fso.FileExists(work & "vbs.ini"), work & "vbs.ini"

Dim loaded
Set loaded = CreateObject("Quelbix.krvQuelbix")
loaded.CnpjSoftwareHouse = "11222333000181"
loaded.LoadConfig work & "vbs.ini"
Check "LoadConfig succeeds", Err.Number = 0, Err.Number & " " & Err.Description
Err.Clear
Check "loaded CNPJ", loaded.CNPJ = "12345678000195", loaded.CNPJ
Check "loaded UF", loaded.UF = "MG", loaded.UF
Check "loaded Ambiente", loaded.Ambiente = 1, loaded.Ambiente
Check "loaded EmailServidor", loaded.EmailServidor = "smtp.exemplo.com.br", loaded.EmailServidor
Check "loaded DiretorioLog reads as the host wrote it", loaded.DiretorioLog = "C:\NFe\Log\", loaded.DiretorioLog
Check "ConfigINI names the file LoadConfig loaded", loaded.ConfigINI = work & "vbs.ini", loaded.ConfigINI

' Writing ConfigINI names a file and loads nothing: LoadConfig without a name reads the program folder's
' nfeConfig.ini (there is none here), not the file ConfigINI names.
Dim named
Set named = CreateObject("Quelbix.krvQuelbix")
named.CnpjSoftwareHouse = "11222333000181"
named.ConfigINI = work & "vbs.ini"
named.LoadConfig
Check "LoadConfig() looks for the program folder's nfeConfig.ini", Err.Number = E_UNEXPECTED And _
  InStr(Err.Description, "nfeConfig.ini") > 0 And InStr(Err.Description, "vbs.ini") = 0, Err.Number & " " & Err.Description
Err.Clear
Check "LoadConfig() left the settings of the file ConfigINI names unread", named.UF <> "MG", named.UF

o.SaveConfig work & "explicito.ini"
Check "SaveConfig(file) writes that file", Err.Number = 0 And fso.FileExists(work & "explicito.ini"), Err.Description
Err.Clear
loaded.LoadConfig work & "nao-existe.ini"
Check "LoadConfig of a missing file fails", Err.Number = E_UNEXPECTED And Len(Err.Description) > 0, Err.Number
Err.Clear
Check "two objects keep separate settings", loaded.UF = "MG" And o.UF = "MG", loaded.UF
loaded.UF = "RJ"
Check "writing one object leaves the other", o.UF = "MG", o.UF

' ---- Certificates: the library's store, and a certificate file named the Windows way
Const EMPRESA = "EMPRESA TESTE LTDA:12345678000195"
Dim cert, password, venc
password = WScript.Arguments(1)
Set cert = CreateObject("Quelbix.krvQuelbix")
cert.CnpjSoftwareHouse = "11222333000181"
cert.CaminhoCertificado = "C:\NFe\empresa.pfx"
cert.SenhaCertificado = password
x = cert.ListarCertificados()
Check "ListarCertificados() with its default delimiter", x = EMPRESA & "|", Err.Description & x
Err.Clear
x = cert.ListarCertificados(";")
Check "ListarCertificados("";"")", x = EMPRESA & ";", Err.Description & x
Err.Clear
x = cert.GetNomeCertificadoViaCaminho("C:\NFe\empresa.pfx", password)
Check "GetNomeCertificadoViaCaminho of a Windows path", x = EMPRESA, Err.Description & x
Err.Clear
venc = cert.GetVencimentoCertificado
Check "GetVencimentoCertificado as a short date", venc = WScript.Arguments(3), Err.Description & venc
Err.Clear
x = cert.GetValidadeInicialCertificado
Check "GetValidadeInicialCertificado as a short date", x = WScript.Arguments(2), Err.Description & x
Err.Clear
x = cert.GetVencimentoCertificadoDataHora
Check "GetVencimentoCertificadoDataHora: the date, a blank, the time", Left(x, 11) = venc & " " And Len(x) = 19, x
Err.Clear
Check "RemoverCertificado of an unknown name is False", cert.RemoverCertificado("OUTRA EMPRESA") = False, Err.Description
Err.Clear
Check "RemoverCertificado removes the certificate", cert.RemoverCertificado(EMPRESA) = True, Err.Description
Err.Clear
Check "no certificate left to list", cert.ListarCertificados() = "", Err.Description
Err.Clear
x = cert.GetNomeCertificadoViaCaminho("C:\NFe\nao-existe.pfx", password)
CheckError "GetNomeCertificadoViaCaminho of a missing file", "", "Quelbix.krvQuelbix"

On Error GoTo 0
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
