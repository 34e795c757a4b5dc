// The video resizers: bilinear, and bicubic in one pass or two. The bicubic parameter A is written in before the
// text is compiled.

sampler s0 : register(s0);
sampler s1 : register(s1);
sampler s2 : register(s2);
sampler s3 : register(s3);
sampler s4 : register(s4);

float4 p0 : register(c0);
float2 dxdy : register(c1);
float2 dx : register(c2);
float2 dy : register(c3);

#define A _The_Value_Of_A_Is_Set_Here_

// The weights of the taps at -1, 0, +1 and +2 texels for a point t of the way from 0 to +1.
float4 taps(float t)
{
    return float4(A * t - 2 * A * t * t + A * t * t * t,
                  1 - (A + 3) * t * t + (A + 2) * t * t * t,
                  -A * t + (2 * A + 3) * t * t - (A + 2) * t * t * t,
                  A * t * t - A * t * t * t);
}

float4 SampleX(float4 tx, float2 t0)
{
    return mul(tx, float4x4(tex2D(s0, t0 - dx), tex2D(s0, t0), tex2D(s0, t0 + dx), tex2D(s0, t0 + dx + dx)));
}

float4 SampleY(float4 tx, float4 ty, float2 t0)
{
    return mul(ty, float4x4(SampleX(tx, t0 - dy), SampleX(tx, t0), SampleX(tx, t0 + dy), SampleX(tx, t0 + dy + dy)));
}

float4 main_bilinear(float2 t0 : TEXCOORD0, float2 t1 : TEXCOORD1, float2 t2 : TEXCOORD2, float2 t3 : TEXCOORD3,
                     float2 t4 : TEXCOORD4) : COLOR
{
    float2 f = frac(t4);
    float4 top = lerp(tex2D(s0, t0), tex2D(s1, t1), f.x);
    float4 bottom = lerp(tex2D(s2, t2), tex2D(s3, t3), f.x);
    return lerp(top, bottom, f.y);
}

float4 main_bicubic1pass(float2 t0 : TEXCOORD0, float2 t1 : TEXCOORD1) : COLOR
{
    float2 f = frac(t1);
    return SampleY(taps(f.x), taps(f.y), t0);
}

float4 main_bicubic2pass(float2 t0 : TEXCOORD0, float2 t1 : TEXCOORD1, float2 t2 : TEXCOORD2, float2 t3 : TEXCOORD3,
                         float2 t4 : TEXCOORD4) : COLOR
{
    float2 f = frac(t4);
    return mul(taps(f.x), float4x4(tex2D(s0, t0), tex2D(s1, t1), tex2D(s2, t2), tex2D(s3, t3)));
}
